#include "read/unpack_row_x86.h"

#if TGAIFF_X86_SIMD

#include <cstddef>

#include "frame/pixel_layouts.h"
#include "frame/shuffle_x86.h"

namespace tgaiff {

namespace {

using x86::ByteAt;
using x86::ByteSource;

// Runs `Block` over the row's whole blocks and the layout's own pixel
// conversion over the pixels after them. Right to left, the block of stored
// pixels i to i + n - 1 lands, reversed by the block, at the line's pixels
// width - i - n to width - i - 1.
template <typename Block, bool kRightToLeft>
TGAIFF_SSSE3 void UnpackBlocks(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    using Layout = typename Block::Layout;
    constexpr ptrdiff_t kPixels = Block::kPixels;
    const ptrdiff_t pixels = width;
    ptrdiff_t i = 0;
    for (; i + kPixels <= pixels; i += kPixels) {
        const ptrdiff_t at = kRightToLeft ? pixels - i - kPixels : i;
        Block::Convert(row + i * Layout::kFileBytes, hostLine + at * Layout::kHostBytes);
    }
    layout::UnpackPixels<Layout, kRightToLeft>(row, hostLine, i, pixels);
}

// A block that is one shuffle of kIn registers of stored pixels into kOut
// registers of host pixels.
template <typename L, typename Map, int kIn, int kOut>
struct ShuffleBlock {
    using Layout = L;
    static constexpr ptrdiff_t kPixels = 16 * kIn / L::kFileBytes;
    static_assert(kPixels * L::kHostBytes == 16 * kOut, "a block fills its output registers");

    TGAIFF_SSSE3 static void Convert(const uint8_t *stored, uint8_t *host) {
        __m128i in[kIn];
        __m128i out[kOut];
        x86::Load<kIn>(stored, in);
        x86::Shuffle<Map, kIn, kOut>::Run(in, out);
        x86::Store<kOut>(host, out);
    }
};

// Right-to-left maps: stored pixel p of a block of n is host pixel n - 1 - p.
struct ReverseBytes16 {  // 16 pixels of 1 byte
    static constexpr ByteSource Source(int i) { return ByteSource{0, 15 - i}; }
};
struct ReversePixels16 {  // 8 pixels of 2 bytes, each kept in stored order
    static constexpr ByteSource Source(int i) { return ByteSource{0, 2 * (7 - i / 2) + i % 2}; }
};
// 16 pixels of 3 bytes: reversing all 48 bytes reverses the pixels and turns
// each blue, green, red into red, green, blue.
struct ReverseBytes48 {
    static constexpr ByteSource Source(int i) { return ByteAt(47 - i); }
};
struct ReverseSwapRedBlue32 {  // 4 pixels of 4 bytes
    static constexpr ByteSource Source(int i) {
        const int pixel = 3 - i / 4;
        return ByteSource{0, 4 * pixel + (i % 4 == 3 ? 3 : 2 - i % 4)};
    }
};

// 8 pixels of grey, alpha into 32 bytes of grey, grey, grey, alpha.
template <bool kRightToLeft>
struct SpreadGreyAlpha {
    static constexpr ByteSource Source(int i) {
        const int pixel = kRightToLeft ? 7 - i / 4 : i / 4;
        return ByteSource{0, 2 * pixel + (i % 4 == 3 ? 1 : 0)};
    }
};

// 16 pixels of 16 bits into 48 bytes of red, green, blue, each 5-bit field
// widened as the sample mode says.
template <int kSampleMode, bool kRightToLeft>
struct Rgb16Block {
    using Layout = layout::Rgb555<kSampleMode>;
    static constexpr ptrdiff_t kPixels = 16;

    // Registers of red, green and blue bytes into pixels.
    struct Interleave {
        static constexpr ByteSource Source(int i) {
            return ByteSource{i % 3, kRightToLeft ? 15 - i / 3 : i / 3};
        }
    };

    // The field at bit kShift of each 16-bit lane, widened, in the lane's low byte.
    template <int kShift>
    TGAIFF_SSSE3 static __m128i Sample(__m128i words) {
        if constexpr (kSampleMode == IFF_SAMPLES_SCALED) {
            // The field times 16, then one rounded high product.
            constexpr int kUp = layout::kScaleUpShift;
            __m128i field;
            if constexpr (kShift >= kUp) {
                field = _mm_srli_epi16(words, kShift - kUp);
            } else {
                field = _mm_slli_epi16(words, kUp - kShift);
            }
            const __m128i times16 = _mm_and_si128(field, _mm_set1_epi16(31 << kUp));
            return _mm_mulhrs_epi16(times16, _mm_set1_epi16(static_cast<int16_t>(layout::kScaleUpFactor)));
        }
        const __m128i topFive = _mm_set1_epi16(0xF8);
        __m128i shifted;  // the field times 8
        if constexpr (kShift == 10) {
            shifted = _mm_and_si128(_mm_srli_epi16(words, 7), topFive);
        } else if constexpr (kShift == 5) {
            shifted = _mm_and_si128(_mm_srli_epi16(words, 2), topFive);
        } else {
            shifted = _mm_and_si128(_mm_slli_epi16(words, 3), topFive);
        }
        if constexpr (kSampleMode == IFF_SAMPLES_UNSCALED) {
            return _mm_srli_epi16(shifted, 3);
        } else if constexpr (kSampleMode == IFF_SAMPLES_SHIFTED) {
            return shifted;
        } else {
            return _mm_or_si128(shifted, _mm_srli_epi16(shifted, 6));
        }
    }

    template <int kShift>
    TGAIFF_SSSE3 static __m128i Samples(const __m128i *words) {
        return _mm_packus_epi16(Sample<kShift>(words[0]), Sample<kShift>(words[1]));
    }

    TGAIFF_SSSE3 static void Convert(const uint8_t *stored, uint8_t *host) {
        __m128i words[2];
        x86::Load<2>(stored, words);
        const __m128i samples[3] = {Samples<10>(words), Samples<5>(words), Samples<0>(words)};
        __m128i out[3];
        x86::Shuffle<Interleave, 3, 3>::Run(samples, out);
        x86::Store<3>(host, out);
    }
};

template <typename LeftToRight, typename RightToLeft>
[[nodiscard]] RowConversion Pick(const IFFHandle &handle) {
    return handle.leftToRight != 0 ? &UnpackBlocks<LeftToRight, false> : &UnpackBlocks<RightToLeft, true>;
}

template <int kSampleMode>
[[nodiscard]] RowConversion PickRgb16(const IFFHandle &handle) {
    return Pick<Rgb16Block<kSampleMode, false>, Rgb16Block<kSampleMode, true>>(handle);
}

[[nodiscard]] RowConversion Conversion16(const IFFHandle &handle) {
    if (handle.colorType == IFF_COLOR_RGBA) {
        return Pick<ShuffleBlock<layout::GreyAlpha16, SpreadGreyAlpha<false>, 1, 2>,
                    ShuffleBlock<layout::GreyAlpha16, SpreadGreyAlpha<true>, 1, 2>>(handle);
    }
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            return handle.leftToRight != 0
                       ? nullptr
                       : &UnpackBlocks<ShuffleBlock<layout::Raw16, ReversePixels16, 1, 1>, true>;
        case IFF_SAMPLES_UNSCALED:
            return PickRgb16<IFF_SAMPLES_UNSCALED>(handle);
        case IFF_SAMPLES_SHIFTED:
            return PickRgb16<IFF_SAMPLES_SHIFTED>(handle);
        case IFF_SAMPLES_REPLICATED:
            return PickRgb16<IFF_SAMPLES_REPLICATED>(handle);
        case IFF_SAMPLES_SCALED:
            return PickRgb16<IFF_SAMPLES_SCALED>(handle);
        default:
            return nullptr;
    }
}

}  // namespace

RowConversion X86RowConversion(const IFFHandle &handle) {
    switch (handle.bitsPerPixel) {
        case 8:
            return handle.leftToRight != 0
                       ? nullptr
                       : &UnpackBlocks<ShuffleBlock<layout::Byte8, ReverseBytes16, 1, 1>, true>;
        case 16:
            return Conversion16(handle);
        case 24:
            return Pick<ShuffleBlock<layout::Bgr24, x86::SwapRedBlue24, 3, 3>,
                        ShuffleBlock<layout::Bgr24, ReverseBytes48, 3, 3>>(handle);
        case 32:
            return Pick<ShuffleBlock<layout::Bgra32, x86::SwapRedBlue32, 1, 1>,
                        ShuffleBlock<layout::Bgra32, ReverseSwapRedBlue32, 1, 1>>(handle);
        default:
            return nullptr;
    }
}

}  // namespace tgaiff

#endif
