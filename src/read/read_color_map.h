// The palette of a colour-mapped image being read.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Fills the host's 768-byte palette (red, green, blue) from the file's map.
Status ReadColorMap(IFFHandle &handle, uint8_t *palette);

}  // namespace tgaiff
