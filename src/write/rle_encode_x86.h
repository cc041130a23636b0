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

}  // namespace tgaiff

#endif
