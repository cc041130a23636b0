// The standard encoder's neighbour comparisons in AVX2 vector code, 32
// pixels at a time. This file's code alone is compiled for AVX2, and runs
// only where the processor has it.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

namespace tgaiff {

// The marks of MarkNeighbours for pixels 0 to n - 1 of a row of pixels of
// kPixelBytes bytes (1 to 4), n the largest multiple of 32 not above
// `width`: stores the words of `equal` and `different` they fill and the
// low half of the word after when n is an odd multiple of 32. Returns n.
// Reads pixels 0 to n, no more. rle_encode_avx2.cpp instantiates it for
// pixels of 1 to 4 bytes.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t MarkBlocksAvx2(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different);

}  // namespace tgaiff

#endif
