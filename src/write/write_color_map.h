// The colour map of a colour-mapped image being written: 256 entries of 24
// bits, blue, green, red, right behind the 18-byte header.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/pixel_layouts.h"
#include "frame/status.h"
#include "frame/tga_format.h"

namespace tgaiff {

inline constexpr int32_t kWrittenMapEntries = kPaletteEntries;
inline constexpr int32_t kWrittenMapEntryBits = 24;
inline constexpr int32_t kWrittenMapBytes = kWrittenMapEntries * layout::Bgr24::kFileBytes;

// Writes an all-black map at the file's current position, which is where the
// header ended.
Status WriteBlankColorMap(IFFHandle &handle);

// Writes the host's 768-byte palette (red, green, blue) into the file's map.
// Lines may come before or after: each goes to its own offset.
Status WriteColorMap(IFFHandle &handle, const uint8_t *palette);

}  // namespace tgaiff
