// Positioning an uncompressed image at a row, reading or writing: every
// stored row has the same size, so a row's file position follows from its
// number.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Moves the file to stored row `line`, inside the image, and makes it the
// current line. A failed seek keeps the current line, whose next transfer
// seeks to it again.
Status SeekStoredRow(IFFHandle &handle, int32_t line);

}  // namespace tgaiff
