// The host's settings for the start of a file being written: the image ID
// field, the origin of the rows and the colour map's length. Each is taken
// before the first line (the ID field and the map's length also before the
// palette) and rewrites the file's start at once; a refusal is kParam and
// changes nothing.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// `length` bytes (0 to 255) at `bytes` become the ID field.
Status SetImageId(IFFHandle &handle, int32_t length, const uint8_t *bytes);

// 1 stores the bottom row first, 0 the top row first.
Status SetBottomUp(IFFHandle &handle, int32_t value);

// 1 to 256 entries in the colour map of a colour-mapped image.
Status SetMapLength(IFFHandle &handle, int32_t value);

// The map's length in force.
[[nodiscard]] int32_t MapEntriesOf(const IFFHandle &handle);

}  // namespace tgaiff
