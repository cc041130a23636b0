// The encoder's neighbour comparisons in SSSE3 vector code, 16 pixels at a
// time, and its copies of raw packets; for pixels of 1 to 4 bytes, which
// rle_encode_x86.cpp instantiates.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

namespace tgaiff {

// The marks of MarkNeighbours for the blocks of 16 pixels from pixel
// `from` on (a multiple of 16) that the row holds whole, ORed into the
// words; those of `different` only when it is not null. Returns the pixel
// after the last block. Reads the pixel after each block, no more.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t MarkBlocksSsse3(const uint8_t *row, int32_t width, int32_t from, uint64_t *equal,
                                      uint64_t *different);

// The packets of a word of 64 pixels that raw packets alone hold, at
// `pixels`, into the packets from `out` on, where the first pixel's bytes
// go: a header before each pixel whose bit in `starts` is set, the pixels
// in between moved in blocks of whole pixels. The word's last packet goes
// on past the word, and its header is not its count yet: the result is its
// place (`out` when no bit is set), where the packet's end writes it. Reads up to 16 bytes from the last
// block of pixels and writes up to 16 bytes from the last block's place on.
template <int32_t kPixelBytes>
[[nodiscard]] uint8_t *SpreadRawWord(const uint8_t *pixels, uint64_t starts, uint8_t *out);

}  // namespace tgaiff

#endif
