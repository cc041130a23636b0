// The start of a file being written: the header, the image ID field and the
// colour map's area, which lie in this order before the pixels. The host may
// reshape it with its controls until its first line; each change rewrites
// it from the file's first byte.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Sets where the map and the pixels begin from the header bytes: the map
// right behind the ID field, the pixels right behind the map.
void LayOutFileStart(IFFHandle &handle);

// Writes the header, the ID field and, until the host's palette is in, a
// black map, at the file's current position, which must be its start.
Status WriteFileStart(IFFHandle &handle);

// Writes the start again from offset 0 after a setting changed. On failure
// the start stays due, and the next line or palette writes it first; every
// row goes to its own offset either way.
Status RewriteFileStart(IFFHandle &handle);

// Writes a start left due by a failed rewrite; nothing when none is.
Status SettleFileStart(IFFHandle &handle);

}  // namespace tgaiff
