// SSSE3 byte shuffles over blocks of pixels, for the row conversions of
// reading and writing: a block of one to three 16-byte registers becomes
// another by a map that says where each output byte comes from. The masks
// are computed at compile time from the map.
#pragma once

#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define TGAIFF_SSSE3 __attribute__((target("ssse3")))

namespace tgaiff::x86 {

// Where one output byte comes from: byte `index` of input register `reg`.
struct ByteSource {
    int reg;
    int index;
};

template <int kIn, int kOut>
struct ShuffleMasks {
    int8_t mask[kOut][kIn][16];
    bool used[kOut][kIn];
};

// `Map::Source(i)` names the source of output byte i, 0 to 16 x kOut - 1.
template <typename Map, int kIn, int kOut>
constexpr ShuffleMasks<kIn, kOut> MakeShuffleMasks() {
    ShuffleMasks<kIn, kOut> masks{};
    for (int k = 0; k < kOut; ++k) {
        for (int j = 0; j < kIn; ++j) {
            masks.used[k][j] = false;
            for (int i = 0; i < 16; ++i) {
                // A mask byte with its top bit set makes a zero byte.
                masks.mask[k][j][i] = -128;
            }
        }
        for (int i = 0; i < 16; ++i) {
            const ByteSource source = Map::Source(16 * k + i);
            masks.mask[k][source.reg][i] = static_cast<int8_t>(source.index);
            masks.used[k][source.reg] = true;
        }
    }
    return masks;
}

template <typename Map, int kIn, int kOut>
struct Shuffle {
    static constexpr ShuffleMasks<kIn, kOut> kMasks = MakeShuffleMasks<Map, kIn, kOut>();

    template <int kOutput, int kInput>
    TGAIFF_SSSE3 static __m128i Term(const __m128i *in, __m128i sum) {
        if constexpr (kInput == kIn) {
            return sum;
        } else if constexpr (kMasks.used[kOutput][kInput]) {
            const __m128i mask =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(kMasks.mask[kOutput][kInput]));
            return Term<kOutput, kInput + 1>(in, _mm_or_si128(sum, _mm_shuffle_epi8(in[kInput], mask)));
        } else {
            return Term<kOutput, kInput + 1>(in, sum);
        }
    }

    template <int kOutput>
    TGAIFF_SSSE3 static void Outputs(const __m128i *in, __m128i *out) {
        if constexpr (kOutput < kOut) {
            out[kOutput] = Term<kOutput, 0>(in, _mm_setzero_si128());
            Outputs<kOutput + 1>(in, out);
        }
    }

    TGAIFF_SSSE3 static void Run(const __m128i *in, __m128i *out) { Outputs<0>(in, out); }
};

template <int kCount>
TGAIFF_SSSE3 inline void Load(const uint8_t *from, __m128i *registers) {
    for (ptrdiff_t i = 0; i < kCount; ++i) {
        registers[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16 * i));
    }
}

template <int kCount>
TGAIFF_SSSE3 inline void Store(uint8_t *to, const __m128i *registers) {
    for (ptrdiff_t i = 0; i < kCount; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16 * i), registers[i]);
    }
}

// Byte i of a 48-byte block, as a source.
constexpr ByteSource ByteAt(int i) {
    return ByteSource{i / 16, i % 16};
}

// TGA stores true-colour samples blue first, the host red first; the swap is
// its own inverse, so reading and writing share it. 16 pixels of 3 bytes.
struct SwapRedBlue24 {
    static constexpr ByteSource Source(int i) { return ByteAt(3 * (i / 3) + 2 - i % 3); }
};

// The same for 4 pixels of 4 bytes, alpha staying last.
struct SwapRedBlue32 {
    static constexpr ByteSource Source(int i) {
        return ByteSource{0, i % 4 == 3 ? i : 4 * (i / 4) + 2 - i % 4};
    }
};

// 16 pixels of 3 bytes into a register of each byte position: every
// pixel's first byte, then every second, then every third.
struct SplitChannels24 {
    static constexpr ByteSource Source(int i) { return ByteAt(3 * (i % 16) + i / 16); }
};

}  // namespace tgaiff::x86

#endif
