// Host lines into file rows: the writer's pixel conversion.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Chooses the row conversion for the handle's bitsPerPixel.
void ChooseRowPacking(IFFHandle &handle);

// Converts the host line at `hostLine` into the first fileRowBytes bytes of
// rowBuffer. Depths and sample modes without a conversion leave it as it was.
void PackRow(const IFFHandle &handle, const uint8_t *hostLine);

}  // namespace tgaiff
