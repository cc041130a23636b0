// Conversion of rows in the file's pixel layout into host lines.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Chooses the handle's row conversion from its depth, colour type, sample
// mode and pixel order; runs at open and whenever the sample mode changes,
// so that converting a line decides nothing.
void ChooseRowConversion(IFFHandle &handle);

// Converts the row in rowBuffer into the host line at `hostLine`.
inline void UnpackRow(const IFFHandle &handle, uint8_t *hostLine) {
    handle.unpackRow(handle.rowBuffer, hostLine, handle.width);
}

}  // namespace tgaiff
