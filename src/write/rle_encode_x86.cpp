#include "write/rle_encode_x86.h"

#if TGAIFF_X86_SIMD

#include <bit>
#include <cstddef>

#include "frame/shuffle_x86.h"

namespace tgaiff {

namespace {

TGAIFF_SSSE3 __m128i Load(const uint8_t *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

TGAIFF_SSSE3 uint32_t Bits(__m128i bytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

// For the 16 pixels of kPixelBytes bytes (1 to 4) at `pixels`: bit j of
// the result set when pixel j equals pixel j + 1, bit j of `different` when
// the two differ in every byte position. Reads the 17 pixels, no more.
// Inline into the loop over a row's blocks.
template <int32_t kPixelBytes>
uint32_t NeighbourBits16(const uint8_t *pixels, uint32_t &different);

template <>
[[gnu::always_inline]] TGAIFF_SSSE3 inline uint32_t NeighbourBits16<1>(const uint8_t *pixels,
                                                                       uint32_t &different) {
    const uint32_t equal = Bits(_mm_cmpeq_epi8(Load(pixels), Load(pixels + 1)));
    different = ~equal & 0xFFFF;
    return equal;
}

template <>
[[gnu::always_inline]] TGAIFF_SSSE3 inline uint32_t NeighbourBits16<2>(const uint8_t *pixels,
                                                                       uint32_t &different) {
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
[[gnu::always_inline]] TGAIFF_SSSE3 inline uint32_t NeighbourBits16<3>(const uint8_t *pixels,
                                                                       uint32_t &different) {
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
[[gnu::always_inline]] TGAIFF_SSSE3 inline uint32_t NeighbourBits16<4>(const uint8_t *pixels,
                                                                       uint32_t &different) {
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

// Blocks of 16 start at multiples of 16, so none straddles a word.
template <int32_t kPixelBytes>
TGAIFF_SSSE3 int32_t MarkBlocks(const uint8_t *row, int32_t width, int32_t from, uint64_t *equal,
                                uint64_t *different) {
    int32_t i = from;
    for (; i + 16 <= width; i += 16) {
        uint32_t unlike = 0;
        const uint32_t same =
            NeighbourBits16<kPixelBytes>(row + static_cast<ptrdiff_t>(i) * kPixelBytes, unlike);
        equal[i >> 6] |= static_cast<uint64_t>(same) << (i & 63);
        if (different != nullptr) {
            different[i >> 6] |= static_cast<uint64_t>(unlike) << (i & 63);
        }
    }
    return i;
}

}  // namespace

// The entry points only call the SSSE3 code, which cannot run inline in
// code for the baseline processor.
template <int32_t kPixelBytes>
int32_t MarkBlocksSsse3(const uint8_t *row, int32_t width, int32_t from, uint64_t *equal,
                        uint64_t *different) {
    return MarkBlocks<kPixelBytes>(row, width, from, equal, different);
}

template int32_t MarkBlocksSsse3<1>(const uint8_t *, int32_t, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksSsse3<2>(const uint8_t *, int32_t, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksSsse3<3>(const uint8_t *, int32_t, int32_t, uint64_t *, uint64_t *);
template int32_t MarkBlocksSsse3<4>(const uint8_t *, int32_t, int32_t, uint64_t *, uint64_t *);

namespace {

// Pixels of a block: as many as fit 16 bytes with a header byte each, and
// a whole number of blocks to a word.
template <int32_t kPixelBytes>
constexpr int32_t kBlockPixels = kPixelBytes == 1 ? 8 : (kPixelBytes == 4 ? 2 : 4);

// For each pattern of starts in a block, the shuffle that spreads its
// pixels: byte i of the result from byte mask[i] of the block, or zero
// where a header goes and past the block's bytes. The headers: each
// start's count less one in its place, counted to the next start in the
// block, or to the block's end for the last, whose place `last` marks (all
// ones) and to whose count the pixels after the block add. The bytes the
// block takes with its headers, and where its last header goes.
template <int32_t kPixelBytes>
struct SpreadMasks {
    static constexpr int kPatterns = 1 << kBlockPixels<kPixelBytes>;
    int8_t mask[kPatterns][16];
    uint8_t header[kPatterns][16];
    uint8_t last[kPatterns][16];
    uint8_t bytes[kPatterns];
    uint8_t lastPlace[kPatterns];
};

template <int32_t kPixelBytes>
constexpr SpreadMasks<kPixelBytes> MakeSpreadMasks() {
    constexpr int kBlock = kBlockPixels<kPixelBytes>;
    SpreadMasks<kPixelBytes> masks{};
    for (int pattern = 0; pattern < SpreadMasks<kPixelBytes>::kPatterns; ++pattern) {
        int at = 0;
        for (int i = 0; i < 16; ++i) {
            masks.mask[pattern][i] = -128;
        }
        for (int pixel = 0; pixel < kBlock; ++pixel) {
            if ((pattern >> pixel & 1) != 0) {
                int next = pixel + 1;
                while (next < kBlock && (pattern >> next & 1) == 0) {
                    ++next;
                }
                masks.header[pattern][at] = static_cast<uint8_t>(next - pixel - 1);
                if (next == kBlock) {
                    masks.last[pattern][at] = 0xFF;
                    masks.lastPlace[pattern] = static_cast<uint8_t>(at);
                }
                ++at;
            }
            for (int byte = 0; byte < kPixelBytes; ++byte) {
                masks.mask[pattern][at++] = static_cast<int8_t>(kPixelBytes * pixel + byte);
            }
        }
        masks.bytes[pattern] = static_cast<uint8_t>(at);
    }
    return masks;
}

template <int32_t kPixelBytes>
constexpr SpreadMasks<kPixelBytes> kSpreadMasks = MakeSpreadMasks<kPixelBytes>();

TGAIFF_SSSE3 __m128i Load(const int8_t *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

template <int32_t kPixelBytes>
TGAIFF_SSSE3 uint8_t *Spread(const uint8_t *pixels, uint64_t starts, uint8_t *out) {
    constexpr int32_t kBlock = kBlockPixels<kPixelBytes>;
    constexpr uint64_t kPattern = (uint64_t{1} << kBlock) - 1;
    const SpreadMasks<kPixelBytes> &masks = kSpreadMasks<kPixelBytes>;
    uint8_t *last = out;
    for (int32_t block = 0; block < 64 / kBlock; ++block) {
        const auto pattern = static_cast<uint32_t>(starts & kPattern);
        starts >>= kBlock;
        // The pixels from the block's end to the next start; past the word,
        // 64, for a header that the packet's end corrects.
        const auto after = static_cast<char>(std::countr_zero(starts));
        const __m128i headers = _mm_add_epi8(Load(masks.header[pattern]),
                                             _mm_and_si128(Load(masks.last[pattern]), _mm_set1_epi8(after)));
        const __m128i spread = _mm_shuffle_epi8(Load(pixels), Load(masks.mask[pattern]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(spread, headers));
        last = pattern != 0 ? out + masks.lastPlace[pattern] : last;
        out += masks.bytes[pattern];
        pixels += std::ptrdiff_t{kBlock} * kPixelBytes;
    }
    return last;
}

}  // namespace

template <int32_t kPixelBytes>
uint8_t *SpreadRawWord(const uint8_t *pixels, uint64_t starts, uint8_t *out) {
    return Spread<kPixelBytes>(pixels, starts, out);
}

template uint8_t *SpreadRawWord<1>(const uint8_t *, uint64_t, uint8_t *);
template uint8_t *SpreadRawWord<2>(const uint8_t *, uint64_t, uint8_t *);
template uint8_t *SpreadRawWord<3>(const uint8_t *, uint64_t, uint8_t *);
template uint8_t *SpreadRawWord<4>(const uint8_t *, uint64_t, uint8_t *);

}  // namespace tgaiff

#endif
