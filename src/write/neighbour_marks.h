// Each pixel of a row compared with its successor, as bits: whether the two
// are equal (where a run can start) and whether they differ in every byte
// position (where a raw packet of the standard rule can go on). Both
// encoders read a row's marks with bit scans instead of comparing pixels
// one packet at a time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/cpu_features.h"
#include "write/rle_encode_avx2.h"
#include "write/rle_encode_x86.h"

namespace tgaiff {

// Words of marks for the widest row, and two more of zeros behind it, so
// that 128 bits can be read from any pixel of the row.
inline constexpr int32_t kMarkWords = (65535 + 63) / 64 + 2;

// The word's bytes that pixel bytes occupy.
template <int32_t kPixelBytes>
constexpr uint32_t UsedBytesOf() {
    static_assert(kPixelBytes >= 1 && kPixelBytes <= 4, "a pixel fits a word");
    std::array<uint8_t, 4> bytes{};
    for (int32_t i = 0; i < kPixelBytes; ++i) {
        bytes[static_cast<size_t>(i)] = 0xFF;
    }
    return std::bit_cast<uint32_t>(bytes);
}
template <int32_t kPixelBytes>
inline constexpr uint32_t kUsedBytes = UsedBytesOf<kPixelBytes>();

// A pixel of up to 4 bytes as one word, its bytes in memory order and the
// unused ones 0, so that two pixels compare in one step. One 4-byte load:
// the zero pixel behind the row keeps it inside rowBuffer.
template <int32_t kPixelBytes>
[[nodiscard]] inline uint32_t PixelWord(const uint8_t *pixel) {
    uint32_t word = 0;
    std::memcpy(&word, pixel, sizeof word);
    return word & kUsedBytes<kPixelBytes>;
}

// True when no byte of the word is 0 (the carries of the subtraction reach
// bit 7 of a byte exactly when some byte is 0).
[[nodiscard]] constexpr bool HasNoZeroByte(uint32_t word) {
    return ((word - 0x01010101u) & ~word & 0x80808080u) == 0;
}

// Pixels that differ in every byte position.
template <int32_t kPixelBytes>
[[nodiscard]] inline bool AreWhollyDifferent(uint32_t a, uint32_t b) {
    return HasNoZeroByte((a ^ b) | ~kUsedBytes<kPixelBytes>);
}

// Bit i of `equal`: pixel i equals pixel i + 1 and both are in the row; of
// `different` (when asked for): pixel i differs in every byte from pixel
// i + 1, the zero pixel behind the row for the last one. Bits past the row
// are 0, up to two words past it. The code of kLevel and the levels below
// it compares blocks of pixels; the AVX2 code marks both kinds alone.
template <int32_t kPixelBytes, SimdLevel kLevel, bool kDifferent>
void MarkNeighbours(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    const int32_t words = (width + 63) / 64 + 2;
    std::fill(equal, equal + words, uint64_t{0});
    if constexpr (kDifferent) {
        std::fill(different, different + words, uint64_t{0});
    }
    int32_t i = 0;
#if TGAIFF_X86_SIMD
    if constexpr (kLevel >= SimdLevel::kAvx2) {
        static_assert(kDifferent, "the AVX2 code marks both kinds");
        i = MarkBlocksAvx2<kPixelBytes>(row, width, equal, different);
    }
    if constexpr (kLevel >= SimdLevel::kSsse3) {
        i = MarkBlocksSsse3<kPixelBytes>(row, width, i, equal, kDifferent ? different : nullptr);
    }
#endif
    for (; i < width; ++i) {
        const uint8_t *pixel = row + static_cast<ptrdiff_t>(i) * kPixelBytes;
        const uint32_t current = PixelWord<kPixelBytes>(pixel);
        const uint32_t next = PixelWord<kPixelBytes>(pixel + kPixelBytes);
        equal[i >> 6] |= static_cast<uint64_t>(current == next) << (i & 63);
        if constexpr (kDifferent) {
            different[i >> 6] |= static_cast<uint64_t>(AreWhollyDifferent<kPixelBytes>(current, next))
                                 << (i & 63);
        }
    }
    // The zero pixel behind the row extends no run.
    equal[(width - 1) >> 6] &= ~(uint64_t{1} << ((width - 1) & 63));
}

// The 64 marks from pixel s on, pixel s in bit 0.
[[nodiscard]] inline uint64_t MarksFrom(const uint64_t *marks, int32_t s) {
    const int32_t word = s >> 6;
    const int32_t bit = s & 63;
    // Two shifts, so that a bit offset of 0 shifts the next word out whole.
    return (marks[word] >> bit) | ((marks[word + 1] << 1) << (63 - bit));
}

// How many pixels from s on are marked without a break: 0 to 128.
[[nodiscard]] inline int32_t MarkedFrom(const uint64_t *marks, int32_t s) {
    const int32_t near = std::countr_zero(~MarksFrom(marks, s));
    return near < 64 ? near : 64 + std::countr_zero(~MarksFrom(marks, s + 64));
}

}  // namespace tgaiff
