#include "write/rle_encode_x86.h"

#if TGAIFF_X86_SIMD

#include "frame/shuffle_x86.h"

namespace tgaiff {

namespace {

TGAIFF_SSSE3 __m128i Load(const uint8_t *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

TGAIFF_SSSE3 uint32_t Bits(__m128i bytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

}  // namespace

template <>
TGAIFF_SSSE3 uint32_t NeighbourBits16<1>(const uint8_t *pixels, uint32_t &different) {
    const uint32_t equal = Bits(_mm_cmpeq_epi8(Load(pixels), Load(pixels + 1)));
    different = ~equal & 0xFFFF;
    return equal;
}

template <>
TGAIFF_SSSE3 uint32_t NeighbourBits16<2>(const uint8_t *pixels, uint32_t &different) {
    const __m128i zero = _mm_setzero_si128();
    __m128i equal[2];
    __m128i unlike[2];
    for (ptrdiff_t half = 0; half < 2; ++half) {
        const __m128i pixel = Load(pixels + 16 * half);
        const __m128i successor = Load(pixels + 16 * half + 2);
        equal[half] = _mm_cmpeq_epi16(pixel, successor);
        // A word of no equal byte.
        unlike[half] = _mm_cmpeq_epi16(_mm_cmpeq_epi8(pixel, successor), zero);
    }
    different = Bits(_mm_packs_epi16(unlike[0], unlike[1]));
    return Bits(_mm_packs_epi16(equal[0], equal[1]));
}

// The bytes of each pixel and its successor are compared first, then the
// comparisons are sorted by sample: one shuffle of the block, not two.
template <>
TGAIFF_SSSE3 uint32_t NeighbourBits16<3>(const uint8_t *pixels, uint32_t &different) {
    __m128i pixel[3];
    __m128i successor[3];
    __m128i same[3];
    __m128i sample[3];
    x86::Load<3>(pixels, pixel);
    x86::Load<3>(pixels + 3, successor);
    for (ptrdiff_t reg = 0; reg < 3; ++reg) {
        same[reg] = _mm_cmpeq_epi8(pixel[reg], successor[reg]);
    }
    x86::Shuffle<x86::SplitChannels24, 3, 3>::Run(same, sample);
    different = ~Bits(_mm_or_si128(_mm_or_si128(sample[0], sample[1]), sample[2])) & 0xFFFF;
    return Bits(_mm_and_si128(_mm_and_si128(sample[0], sample[1]), sample[2]));
}

template <>
TGAIFF_SSSE3 uint32_t NeighbourBits16<4>(const uint8_t *pixels, uint32_t &different) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t equal = 0;
    different = 0;
    for (ptrdiff_t quarter = 0; quarter < 4; ++quarter) {
        const __m128i pixel = Load(pixels + 16 * quarter);
        const __m128i successor = Load(pixels + 16 * quarter + 4);
        const auto same =
            static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(pixel, successor))));
        // A pixel of no equal byte.
        const __m128i unlike = _mm_cmpeq_epi32(_mm_cmpeq_epi8(pixel, successor), zero);
        equal |= same << (4 * quarter);
        different |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(unlike))) << (4 * quarter);
    }
    return equal;
}

}  // namespace tgaiff

#endif
