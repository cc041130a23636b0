// Run-length encoding of one file row into TGA packets.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Encodes the row in rowBuffer into packets at `packets` and returns their
// size in bytes. A row of width pixels of P bytes takes at most width x (1 + P)
// bytes, which the writing handle's packet buffer always holds.
[[nodiscard]] int32_t EncodeRleRow(const IFFHandle &handle, uint8_t *packets);

}  // namespace tgaiff
