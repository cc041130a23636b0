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

[[gnu::always_inline]] inline Marks32 Block1(const uint8_t *pixels) {
    const uint32_t equal = Bits(_mm256_cmpeq_epi8(Load(pixels), Load(pixels + 1)));
    return MarksOf(equal, ~equal);
}

// The loops over registers here are written out: the compiler keeps
// arrays of registers in memory otherwise.
[[gnu::always_inline]] inline Marks32 Block2(const uint8_t *pixels) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i first = Load(pixels);
    const __m256i firstNext = Load(pixels + 2);
    const __m256i second = Load(pixels + 32);
    const __m256i secondNext = Load(pixels + 34);
    const __m256i equal =
        _mm256_packs_epi16(_mm256_cmpeq_epi16(first, firstNext), _mm256_cmpeq_epi16(second, secondNext));
    // A word of no equal byte.
    const __m256i unlike =
        _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_cmpeq_epi8(first, firstNext), zero),
                           _mm256_cmpeq_epi16(_mm256_cmpeq_epi8(second, secondNext), zero));
    // Packing works lane by lane; the permutation puts the pixels in order.
    constexpr int kInOrder = 0 | (2 << 2) | (1 << 4) | (3 << 6);
    return MarksOf(Bits(_mm256_permute4x64_epi64(equal, kInOrder)),
                   Bits(_mm256_permute4x64_epi64(unlike, kInOrder)));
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
[[gnu::always_inline]] inline Marks32 Block3(const uint8_t *pixels) {
    const __m256i same0 =
        _mm256_cmpeq_epi8(LoadLanes(pixels, pixels + 48), LoadLanes(pixels + 3, pixels + 51));
    const __m256i same1 =
        _mm256_cmpeq_epi8(LoadLanes(pixels + 16, pixels + 64), LoadLanes(pixels + 19, pixels + 67));
    const __m256i same2 =
        _mm256_cmpeq_epi8(LoadLanes(pixels + 32, pixels + 80), LoadLanes(pixels + 35, pixels + 83));
    const auto sample = [&](int c) {
        const auto mask = [c](int reg) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kSampleMasks.mask[c][reg]));
        };
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(same0, mask(0)), _mm256_shuffle_epi8(same1, mask(1))),
            _mm256_shuffle_epi8(same2, mask(2)));
    };
    const __m256i blue = sample(0);
    const __m256i green = sample(1);
    const __m256i red = sample(2);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(blue, green), red);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(blue, green), red);
    return MarksOf(Bits(all), ~Bits(any));
}

// Eight pixels of 4 bytes: bits of equal pixels in the low byte, of wholly
// different ones in the next.
[[gnu::always_inline]] inline uint32_t Eighth4(const uint8_t *pixels) {
    const __m256i pixel = Load(pixels);
    const __m256i successor = Load(pixels + 4);
    const auto same =
        static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(pixel, successor))));
    // A pixel of no equal byte.
    const __m256i unlike = _mm256_cmpeq_epi32(_mm256_cmpeq_epi8(pixel, successor), _mm256_setzero_si256());
    return same | static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(unlike))) << 8;
}

[[gnu::always_inline]] inline Marks32 Block4(const uint8_t *pixels) {
    const uint32_t first = Eighth4(pixels);
    const uint32_t second = Eighth4(pixels + 32);
    const uint32_t third = Eighth4(pixels + 64);
    const uint32_t fourth = Eighth4(pixels + 96);
    const uint32_t equal =
        (first & 0xFF) | (second & 0xFF) << 8 | (third & 0xFF) << 16 | (fourth & 0xFF) << 24;
    const uint32_t different = first >> 8 | (second >> 8) << 8 | (third >> 8) << 16 | (fourth >> 8) << 24;
    return MarksOf(equal, different);
}

template <int32_t kPixelBytes>
[[gnu::always_inline]] inline Marks32 BlockOf(const uint8_t *pixels) {
    if constexpr (kPixelBytes == 1) {
        return Block1(pixels);
    } else if constexpr (kPixelBytes == 2) {
        return Block2(pixels);
    } else if constexpr (kPixelBytes == 3) {
        return Block3(pixels);
    } else {
        return Block4(pixels);
    }
}

}  // namespace

// Blocks of 32 pixels, two to a word of marks.
template <int32_t kPixelBytes>
int32_t MarkBlocksAvx2(const uint8_t *row, int32_t width, uint64_t *equal, uint64_t *different) {
    constexpr uint64_t kLow = 0xFFFFFFFFu;
    int32_t i = 0;
    for (; i + 64 <= width; i += 64) {
        const Marks32 low = BlockOf<kPixelBytes>(row + static_cast<ptrdiff_t>(i) * kPixelBytes);
        const Marks32 high = BlockOf<kPixelBytes>(row + static_cast<ptrdiff_t>(i + 32) * kPixelBytes);
        equal[i >> 6] = (low & kLow) | (high << 32);
        different[i >> 6] = (low >> 32) | (high & ~kLow);
    }
    if (i + 32 <= width) {
        const Marks32 low = BlockOf<kPixelBytes>(row + static_cast<ptrdiff_t>(i) * kPixelBytes);
        equal[i >> 6] = low & kLow;
        different[i >> 6] = low >> 32;
        i += 32;
    }
    return i;
}

template int32_t MarkBlocksAvx2<1>(const uint8_t *, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksAvx2<2>(const uint8_t *, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksAvx2<3>(const uint8_t *, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksAvx2<4>(const uint8_t *, int32_t, uint64_t *, uint64_t *);

}  // namespace tgaiff

#endif
