// The file pixel layouts, each with both its sides: its size in the file
// and on the host, Unpack (a stored pixel into host samples) and, for the
// layouts the writer stores, Pack (host samples into a stored pixel). The
// portable row loops run them over whole rows, the vector code over the
// pixels left after its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tgaiff.h"

namespace tgaiff::layout {

// The 16-bit TGA pixel: a little-endian word with the attribute bit in bit
// 15 and red, green and blue in three 5-bit fields below it. Colour-map
// entries of 15 and 16 bits share the layout.
[[nodiscard]] constexpr uint32_t Word16(const uint8_t *pixel) {
    return static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8);
}

[[nodiscard]] constexpr uint8_t Red5(uint32_t word) {
    return static_cast<uint8_t>((word >> 10) & 31);
}
[[nodiscard]] constexpr uint8_t Green5(uint32_t word) {
    return static_cast<uint8_t>((word >> 5) & 31);
}
[[nodiscard]] constexpr uint8_t Blue5(uint32_t word) {
    return static_cast<uint8_t>(word & 31);
}

// The attribute bit is written as 0.
inline void StoreWord555(uint8_t *at, uint32_t red5, uint32_t green5, uint32_t blue5) {
    const uint32_t word = (red5 << 10) | (green5 << 5) | blue5;
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}

// How each sample mode turns a 5-bit field into a host sample, and back.
// Mode 1: the value as it is, 0 to 31; written from a sample's low five bits.
[[nodiscard]] constexpr uint8_t Unscaled5(uint8_t value) {
    return value;
}
// Mode 2: the value in the top five bits of a byte; written from the top five.
[[nodiscard]] constexpr uint8_t Shifted5(uint8_t value) {
    return static_cast<uint8_t>(value << 3);
}
// Mode 3: the shifted value with its top two bits repeated below, so 31 reads
// 251; written from the top five bits like mode 2.
[[nodiscard]] constexpr uint8_t Replicated5(uint8_t value) {
    return static_cast<uint8_t>((value << 3) | (value >> 3));
}

// Mode 4 scales by 255 / 31 and back, rounded to the nearest (no value
// falls halfway either way), with one rounded high product each: x times a
// factor, plus 2^14, shifted down by 15, which is what SSSE3's pmulhrsw
// does to each 16-bit lane. A test holds both against the exact quotients.
[[nodiscard]] constexpr uint32_t RoundedHighProduct(uint32_t x, uint32_t factor) {
    return (x * factor + 0x4000u) >> 15;
}
// Read: the value times 16 (so the factor fits 15 bits), then 16845; 31 reads 255.
inline constexpr int32_t kScaleUpShift = 4;
inline constexpr uint32_t kScaleUpFactor = 16845;
[[nodiscard]] constexpr uint8_t Scaled5(uint8_t value) {
    return static_cast<uint8_t>(RoundedHighProduct(uint32_t{value} << kScaleUpShift, kScaleUpFactor));
}
// Written: the sample times 3984 gives sample x 31 / 255 rounded.
inline constexpr uint32_t kScaleDownFactor = 3984;
[[nodiscard]] constexpr uint32_t Scaled8(uint8_t sample) {
    return RoundedHighProduct(sample, kScaleDownFactor);
}

template <int32_t kSampleMode>
[[nodiscard]] constexpr uint8_t Widen5(uint8_t value) {
    if constexpr (kSampleMode == IFF_SAMPLES_UNSCALED) {
        return Unscaled5(value);
    } else if constexpr (kSampleMode == IFF_SAMPLES_SHIFTED) {
        return Shifted5(value);
    } else if constexpr (kSampleMode == IFF_SAMPLES_SCALED) {
        return Scaled5(value);
    } else {
        return Replicated5(value);
    }
}

template <int32_t kSampleMode>
[[nodiscard]] constexpr uint32_t Narrow5(uint8_t sample) {
    if constexpr (kSampleMode == IFF_SAMPLES_UNSCALED) {
        return sample & 31u;
    } else if constexpr (kSampleMode == IFF_SAMPLES_SCALED) {
        return Scaled8(sample);
    } else {
        return static_cast<uint32_t>(sample >> 3u);
    }
}

struct Byte8 {  // a colour-map index or a grey value, as stored
    static constexpr ptrdiff_t kFileBytes = 1;
    static constexpr ptrdiff_t kHostBytes = 1;
    static void Unpack(const uint8_t *pixel, uint8_t *host) { host[0] = pixel[0]; }
    static void Pack(const uint8_t *host, uint8_t *pixel) { pixel[0] = host[0]; }
};

struct Raw16 {  // sample mode 0: the two stored bytes, attribute bit included
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 2;
    static void Unpack(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[0];
        host[1] = pixel[1];
    }
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        pixel[0] = host[0];
        pixel[1] = host[1];
    }
};

// Sample modes 1 to 4: three samples, each 5-bit field as the mode says.
template <int32_t kSampleMode>
struct Rgb555 {
    static constexpr int32_t kMode = kSampleMode;
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 3;
    static void Unpack(const uint8_t *pixel, uint8_t *host) {
        const uint32_t word = Word16(pixel);
        host[0] = Widen5<kSampleMode>(Red5(word));
        host[1] = Widen5<kSampleMode>(Green5(word));
        host[2] = Widen5<kSampleMode>(Blue5(word));
    }
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        StoreWord555(pixel, Narrow5<kSampleMode>(host[0]), Narrow5<kSampleMode>(host[1]),
                     Narrow5<kSampleMode>(host[2]));
    }
};

// Grey then alpha, delivered as grey, grey, grey, alpha. The writer stores
// the host's two bytes, grey then alpha, as they come, so this layout has no
// Pack side.
struct GreyAlpha16 {
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 4;
    static void Unpack(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[0];
        host[1] = pixel[0];
        host[2] = pixel[0];
        host[3] = pixel[1];
    }
};

// TGA stores true-colour samples blue first, the host red first; alpha, when
// present, stays last. Colour-map entries of 24 and 32 bits start the same way.
template <ptrdiff_t kSamples>
struct BlueFirst {
    static_assert(kSamples == 3 || kSamples == 4, "blue, green, red, and perhaps alpha");
    static constexpr ptrdiff_t kFileBytes = kSamples;
    static constexpr ptrdiff_t kHostBytes = kSamples;
    static void Unpack(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[2];
        host[1] = pixel[1];
        host[2] = pixel[0];
        if constexpr (kSamples == 4) {
            host[3] = pixel[3];
        }
    }
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        pixel[0] = host[2];
        pixel[1] = host[1];
        pixel[2] = host[0];
        if constexpr (kSamples == 4) {
            pixel[3] = host[3];
        }
    }
};

using Bgr24 = BlueFirst<3>;
using Bgra32 = BlueFirst<4>;

// Unpacks stored pixels `first` to width - 1 of a row; a row stored right
// to left puts its first pixel last on the host line.
template <typename Layout, bool kRightToLeft>
void UnpackPixels(const uint8_t *row, uint8_t *hostLine, ptrdiff_t first, ptrdiff_t width) {
    for (ptrdiff_t i = first; i < width; ++i) {
        const ptrdiff_t at = kRightToLeft ? width - 1 - i : i;
        Layout::Unpack(row + i * Layout::kFileBytes, hostLine + at * Layout::kHostBytes);
    }
}

// Packs host pixels `first` to width - 1 into `row`; written rows always run
// left to right.
template <typename Layout>
void PackPixels(const uint8_t *hostLine, uint8_t *row, ptrdiff_t first, ptrdiff_t width) {
    for (ptrdiff_t i = first; i < width; ++i) {
        Layout::Pack(hostLine + i * Layout::kHostBytes, row + i * Layout::kFileBytes);
    }
}

}  // namespace tgaiff::layout
