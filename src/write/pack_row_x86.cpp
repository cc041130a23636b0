#include "write/pack_row_x86.h"

#if TGAIFF_X86_SIMD

#include <cstddef>

#include "frame/pixel_layouts.h"
#include "frame/shuffle_x86.h"

namespace tgaiff {

namespace {

// Runs `Block` over the line's whole blocks and the layout's own pixel
// packing over the pixels after them.
template <typename Block>
TGAIFF_SSSE3 void PackBlocks(const uint8_t *hostLine, uint8_t *row, int32_t width) {
    using Layout = typename Block::Layout;
    constexpr ptrdiff_t kPixels = Block::kPixels;
    const ptrdiff_t pixels = width;
    ptrdiff_t i = 0;
    for (; i + kPixels <= pixels; i += kPixels) {
        Block::Convert(hostLine + i * Layout::kHostBytes, row + i * Layout::kFileBytes);
    }
    layout::PackPixels<Layout>(hostLine, row, i, pixels);
}

// One shuffle of kRegisters registers of host pixels into as many of file
// pixels: the blue-red swap.
template <typename L, typename Map, int kRegisters>
struct SwapBlock {
    using Layout = L;
    static constexpr ptrdiff_t kPixels = 16 * kRegisters / L::kHostBytes;

    TGAIFF_SSSE3 static void Convert(const uint8_t *host, uint8_t *stored) {
        __m128i in[kRegisters];
        __m128i out[kRegisters];
        x86::Load<kRegisters>(host, in);
        x86::Shuffle<Map, kRegisters, kRegisters>::Run(in, out);
        x86::Store<kRegisters>(stored, out);
    }
};

// 16 host pixels of red, green, blue into 16 words of 5-bit fields.
template <typename L>
struct Word555Block {
    using Layout = L;
    static constexpr ptrdiff_t kPixels = 16;

    // The five bits a sample keeps, in 16-bit lanes.
    TGAIFF_SSSE3 static __m128i Five(__m128i samples) {
        if constexpr (L::kMode == IFF_SAMPLES_UNSCALED) {
            return _mm_and_si128(samples, _mm_set1_epi16(31));
        } else if constexpr (L::kMode == IFF_SAMPLES_SCALED) {
            return _mm_mulhrs_epi16(samples, _mm_set1_epi16(static_cast<int16_t>(layout::kScaleDownFactor)));
        } else {
            return _mm_srli_epi16(samples, 3);
        }
    }

    TGAIFF_SSSE3 static __m128i Words(__m128i red, __m128i green, __m128i blue) {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(Five(red), 10), _mm_slli_epi16(Five(green), 5)),
                            Five(blue));
    }

    TGAIFF_SSSE3 static void Convert(const uint8_t *host, uint8_t *stored) {
        __m128i in[3];
        __m128i rgb[3];
        x86::Load<3>(host, in);
        // 48 bytes of pixels into a register each of red, green and blue.
        x86::Shuffle<x86::SplitChannels24, 3, 3>::Run(in, rgb);
        const __m128i zero = _mm_setzero_si128();
        const __m128i out[2] = {
            Words(_mm_unpacklo_epi8(rgb[0], zero), _mm_unpacklo_epi8(rgb[1], zero),
                  _mm_unpacklo_epi8(rgb[2], zero)),
            Words(_mm_unpackhi_epi8(rgb[0], zero), _mm_unpackhi_epi8(rgb[1], zero),
                  _mm_unpackhi_epi8(rgb[2], zero)),
        };
        x86::Store<2>(stored, out);
    }
};

[[nodiscard]] RowConversion Packing16(const IFFHandle &handle) {
    switch (handle.sampleMode) {
        case IFF_SAMPLES_UNSCALED:
            return &PackBlocks<Word555Block<layout::Rgb555<IFF_SAMPLES_UNSCALED>>>;
        case IFF_SAMPLES_SHIFTED:
        case IFF_SAMPLES_REPLICATED:
            return &PackBlocks<Word555Block<layout::Rgb555<IFF_SAMPLES_SHIFTED>>>;
        case IFF_SAMPLES_SCALED:
            return &PackBlocks<Word555Block<layout::Rgb555<IFF_SAMPLES_SCALED>>>;
        default:
            return nullptr;
    }
}

}  // namespace

RowConversion X86RowPacking(const IFFHandle &handle) {
    // Grey with alpha is a plain copy.
    if (handle.colorType == IFF_COLOR_GRAYALPHA) {
        return nullptr;
    }
    switch (handle.bitsPerPixel) {
        case 16:
            return Packing16(handle);
        case 24:
            return &PackBlocks<SwapBlock<layout::Bgr24, x86::SwapRedBlue24, 3>>;
        case 32:
            return &PackBlocks<SwapBlock<layout::Bgra32, x86::SwapRedBlue32, 1>>;
        default:
            return nullptr;
    }
}

}  // namespace tgaiff

#endif
