// The encoder's neighbour comparisons in SSSE3 vector code, 16 pixels at a
// time.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

namespace tgaiff {

// For the 16 pixels of kPixelBytes bytes (1 to 4) at `pixels`: bit j of
// the result set when pixel j equals pixel j + 1, bit j of `different` when
// the two differ in every byte position. Reads the 17 pixels, no more.
template <int32_t kPixelBytes>
[[nodiscard]] uint32_t NeighbourBits16(const uint8_t *pixels, uint32_t &different);

template <>
[[nodiscard]] uint32_t NeighbourBits16<1>(const uint8_t *pixels, uint32_t &different);
template <>
[[nodiscard]] uint32_t NeighbourBits16<2>(const uint8_t *pixels, uint32_t &different);
template <>
[[nodiscard]] uint32_t NeighbourBits16<3>(const uint8_t *pixels, uint32_t &different);
template <>
[[nodiscard]] uint32_t NeighbourBits16<4>(const uint8_t *pixels, uint32_t &different);

// The pixel bytes of a word of 64 pixels that raw packets alone hold, at
// `pixels`, into the packets from `out` on, where the first pixel's bytes
// go: a byte left for a header before each pixel whose bit in `starts` is
// set, the bytes in between moved in blocks of whole pixels. Reads up to 16
// bytes from the last block of pixels and writes up to 16 bytes from the
// last block's place on.
template <int32_t kPixelBytes>
void SpreadRawWord(const uint8_t *pixels, uint64_t starts, uint8_t *out);

template <>
void SpreadRawWord<1>(const uint8_t *pixels, uint64_t starts, uint8_t *out);
template <>
void SpreadRawWord<2>(const uint8_t *pixels, uint64_t starts, uint8_t *out);
template <>
void SpreadRawWord<3>(const uint8_t *pixels, uint64_t starts, uint8_t *out);
template <>
void SpreadRawWord<4>(const uint8_t *pixels, uint64_t starts, uint8_t *out);

}  // namespace tgaiff

#endif
