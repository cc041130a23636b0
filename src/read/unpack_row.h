// Conversion of rows in the file's pixel layout into host lines.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "platform/cpu_features.h"

namespace tgaiff {

// Chooses the handle's row conversion from its depth, colour type, sample
// mode, pixel order and the conversion code chosen for the CPU at open;
// runs at open and whenever the sample mode changes, so that converting a
// line decides nothing.
void ChooseRowConversion(IFFHandle &handle);

// The conversion for the handle's layout with the code of `level`; every
// level converts exactly as the portable code does.
[[nodiscard]] RowConversion RowConversionFor(const IFFHandle &handle, SimdLevel level);

// Converts the stored row at `row` into the host line at `hostLine`.
inline void UnpackRow(const IFFHandle &handle, const uint8_t *row, uint8_t *hostLine) {
    handle.convertRow(row, hostLine, handle.width);
}

// Converts the row in rowBuffer into the host line at `hostLine`.
inline void UnpackRow(const IFFHandle &handle, uint8_t *hostLine) {
    UnpackRow(handle, handle.rowBuffer, hostLine);
}

}  // namespace tgaiff
