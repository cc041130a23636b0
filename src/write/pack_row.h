// Host lines into file rows: the writer's pixel conversion.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "platform/cpu_features.h"

namespace tgaiff {

// Chooses the row conversion for the handle's bitsPerPixel and sample mode
// with the conversion code chosen for the CPU at open; runs at open and
// whenever the sample mode changes.
void ChooseRowPacking(IFFHandle &handle);

// The conversion for the handle's layout with the code of `level`; every
// level packs exactly as the portable code does.
[[nodiscard]] RowConversion RowPackingFor(const IFFHandle &handle, SimdLevel level);

// Converts the host line at `hostLine` into the first fileRowBytes bytes of
// rowBuffer. Depths and sample modes without a conversion leave it as it was.
inline void PackRow(const IFFHandle &handle, const uint8_t *hostLine) {
    handle.convertRow(hostLine, handle.rowBuffer, handle.width);
}

// Converts the host line at `hostLine` into the fileRowBytes bytes at `row`.
inline void PackRow(const IFFHandle &handle, const uint8_t *hostLine, uint8_t *row) {
    handle.convertRow(hostLine, row, handle.width);
}

}  // namespace tgaiff
