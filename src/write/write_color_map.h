// The palette of a colour-mapped image being written.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Writes the host's 768-byte palette (red, green, blue) into the file's map.
[[nodiscard]] int32_t WriteColorMap(IFFHandle &handle, const uint8_t *palette);

}  // namespace tgaiff
