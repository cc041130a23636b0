// Compiled with -mavx2, this file includes no inline code that other files
// compile too: the linker keeps one copy of such code, which could be this
// file's AVX2 one, and other files' callers would run it on any processor.
// Everything here is intrinsics and functions of this file alone.
#include "write/rle_encode_avx2.h"

#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE

#ifndef __AVX2__
#error "rle_encode_avx2.cpp is compiled for AVX2 alone (-mavx2)"
#endif

#include <immintrin.h>

#include <cstddef>

namespace tgaiff {

namespace {

__m256i Load(const uint8_t *at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

// 16 bytes at `low` in the lower lane and 16 at `high` in the upper one.
__m256i LoadLanes(const uint8_t *low, const uint8_t *high) {
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lower), upper, 1);
}

uint32_t Bits(__m256i bytes) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
}

// The marks of 32 pixels: equal in the low half, wholly different in the
// high half.
using Marks32 = uint64_t;

Marks32 MarksOf(uint32_t equal, uint32_t different) {
    return equal | (static_cast<uint64_t>(different) << 32);
}

Marks32 Block1(const uint8_t *pixels) {
    const uint32_t equal = Bits(_mm256_cmpeq_epi8(Load(pixels), Load(pixels + 1)));
    return MarksOf(equal, ~equal);
}

Marks32 Block2(const uint8_t *pixels) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i equal[2];
    __m256i unlike[2];
    for (ptrdiff_t half = 0; half < 2; ++half) {
        const __m256i pixel = Load(pixels + 32 * half);
        const __m256i successor = Load(pixels + 32 * half + 2);
        equal[half] = _mm256_cmpeq_epi16(pixel, successor);
        // A word of no equal byte.
        unlike[half] = _mm256_cmpeq_epi16(_mm256_cmpeq_epi8(pixel, successor), zero);
    }
    // Packing works lane by lane; the permutation puts the pixels in order.
    constexpr int kInOrder = 0 | (2 << 2) | (1 << 4) | (3 << 6);
    return MarksOf(Bits(_mm256_permute4x64_epi64(_mm256_packs_epi16(equal[0], equal[1]), kInOrder)),
                   Bits(_mm256_permute4x64_epi64(_mm256_packs_epi16(unlike[0], unlike[1]), kInOrder)));
}

// Byte c of pixel i in a lane's 48-byte block, for the shuffles that take
// byte i of sample c from register `reg` of the block: its index there, or
// -128 (a zero byte) when another register holds it.
struct SampleMasks {
    int8_t mask[3][3][32];  // [sample][register][byte of both lanes]
};

constexpr SampleMasks MakeSampleMasks() {
    SampleMasks masks{};
    for (int c = 0; c < 3; ++c) {
        for (int reg = 0; reg < 3; ++reg) {
            for (int i = 0; i < 32; ++i) {
                const int byte = 3 * (i % 16) + c;
                masks.mask[c][reg][i] = byte / 16 == reg ? static_cast<int8_t>(byte % 16) : int8_t{-128};
            }
        }
    }
    return masks;
}

constexpr SampleMasks kSampleMasks = MakeSampleMasks();

// 16 pixels of 3 bytes in each lane: pixels 0 to 15 in the lower, 16 to 31
// in the upper. The bytes of a pixel and its successor are compared first,
// then the comparisons are sorted by sample, so that one shuffle does.
Marks32 Block3(const uint8_t *pixels) {
    __m256i same[3];
    for (ptrdiff_t reg = 0; reg < 3; ++reg) {
        const uint8_t *low = pixels + 16 * reg;
        same[reg] = _mm256_cmpeq_epi8(LoadLanes(low, low + 48), LoadLanes(low + 3, low + 51));
    }
    __m256i sample[3];
    for (int c = 0; c < 3; ++c) {
        __m256i gathered = _mm256_setzero_si256();
        for (int reg = 0; reg < 3; ++reg) {
            const __m256i mask =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kSampleMasks.mask[c][reg]));
            gathered = _mm256_or_si256(gathered, _mm256_shuffle_epi8(same[reg], mask));
        }
        sample[c] = gathered;
    }
    const __m256i all = _mm256_and_si256(_mm256_and_si256(sample[0], sample[1]), sample[2]);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(sample[0], sample[1]), sample[2]);
    return MarksOf(Bits(all), ~Bits(any));
}

Marks32 Block4(const uint8_t *pixels) {
    const __m256i zero = _mm256_setzero_si256();
    uint32_t equal = 0;
    uint32_t different = 0;
    for (ptrdiff_t eighth = 0; eighth < 4; ++eighth) {
        const __m256i pixel = Load(pixels + 32 * eighth);
        const __m256i successor = Load(pixels + 32 * eighth + 4);
        const auto same = static_cast<uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(pixel, successor))));
        // A pixel of no equal byte.
        const __m256i unlike = _mm256_cmpeq_epi32(_mm256_cmpeq_epi8(pixel, successor), zero);
        equal |= same << (8 * eighth);
        different |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(unlike))) << (8 * eighth);
    }
    return MarksOf(equal, different);
}

// Blocks of 32 pixels, two to a word of marks.
template <int32_t kPixelBytes, Marks32 (*kBlock)(const uint8_t *)>
int32_t MarkBlocks(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    constexpr uint64_t kLow = 0xFFFFFFFFu;
    int32_t i = 0;
    for (; i + 64 <= width; i += 64) {
        const Marks32 low = kBlock(row + static_cast<ptrdiff_t>(i) * kPixelBytes);
        const Marks32 high = kBlock(row + static_cast<ptrdiff_t>(i + 32) * kPixelBytes);
        equal[i >> 6] = (low & kLow) | (high << 32);
        different[i >> 6] = (low >> 32) | (high & ~kLow);
    }
    if (i + 32 <= width) {
        const Marks32 low = kBlock(row + static_cast<ptrdiff_t>(i) * kPixelBytes);
        equal[i >> 6] = low & kLow;
        different[i >> 6] = low >> 32;
        i += 32;
    }
    return i;
}

}  // namespace

template <>
int32_t MarkBlocksAvx2<1>(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    return MarkBlocks<1, Block1>(row, width, equal, different);
}

template <>
int32_t MarkBlocksAvx2<2>(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    return MarkBlocks<2, Block2>(row, width, equal, different);
}

template <>
int32_t MarkBlocksAvx2<3>(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    return MarkBlocks<3, Block3>(row, width, equal, different);
}

template <>
int32_t MarkBlocksAvx2<4>(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    return MarkBlocks<4, Block4>(row, width, equal, different);
}

}  // namespace tgaiff

#endif
