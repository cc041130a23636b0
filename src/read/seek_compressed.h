// Positioning a run-length image being read at a line.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Makes `line`, inside the image, the next line read. A failed seek changes
// nothing.
Status SeekCompressedLine(IFFHandle &handle, int32_t line);

}  // namespace tgaiff
