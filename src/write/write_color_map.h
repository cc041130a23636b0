// The colour map of a colour-mapped image being written: 24-bit entries,
// blue, green, red, right behind the header and the image ID field; 256 of
// them unless the host sets another length before its first line.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/pixel_layouts.h"
#include "frame/status.h"
#include "frame/tga_format.h"

namespace tgaiff {

inline constexpr int32_t kWrittenMapEntries = kPaletteEntries;
inline constexpr int32_t kWrittenMapEntryBits = 24;
inline constexpr int32_t kWrittenMapEntryBytes = layout::Bgr24::kFileBytes;
inline constexpr int32_t kWrittenMapBytes = kWrittenMapEntries * kWrittenMapEntryBytes;

// Writes an all-black map of `bytes` bytes (at most kWrittenMapBytes) at the
// file's current position, which is where the ID field ended.
Status WriteBlankColorMap(IFFHandle &handle, int32_t bytes);

// Writes the host's 768-byte palette (red, green, blue) into the file's map,
// as many entries as the map holds. Lines may come before or after: each
// goes to its own offset.
Status WriteColorMap(IFFHandle &handle, const uint8_t *palette);

}  // namespace tgaiff
