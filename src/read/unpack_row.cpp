#include "read/unpack_row.h"

#include <cstddef>

#include "read/rgb555.h"

namespace tgaiff {

namespace {

// Each pixel layout names its size in the file and on the host and converts
// one pixel; the loops below run it over a row without deciding anything.
struct Byte8 {  // a colour-map index or a grey value, as stored
    static constexpr ptrdiff_t kFileBytes = 1;
    static constexpr ptrdiff_t kHostBytes = 1;
    static void Convert(const uint8_t *pixel, uint8_t *host) { host[0] = pixel[0]; }
};

struct Raw16 {  // sample mode 0: the two stored bytes, attribute bit included
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 2;
    static void Convert(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[0];
        host[1] = pixel[1];
    }
};

// Sample modes 1 to 3: three samples, each 5-bit value widened to a byte.
template <uint8_t (*Widen)(uint8_t)>
struct Rgb16 {
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 3;
    static void Convert(const uint8_t *pixel, uint8_t *host) {
        const uint32_t word = Word16(pixel);
        host[0] = Widen(Red5(word));
        host[1] = Widen(Green5(word));
        host[2] = Widen(Blue5(word));
    }
};

struct GreyAlpha16 {  // grey then alpha, delivered as grey, grey, grey, alpha
    static constexpr ptrdiff_t kFileBytes = 2;
    static constexpr ptrdiff_t kHostBytes = 4;
    static void Convert(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[0];
        host[1] = pixel[0];
        host[2] = pixel[0];
        host[3] = pixel[1];
    }
};

struct Bgr24 {  // stored blue, green, red
    static constexpr ptrdiff_t kFileBytes = 3;
    static constexpr ptrdiff_t kHostBytes = 3;
    static void Convert(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[2];
        host[1] = pixel[1];
        host[2] = pixel[0];
    }
};

struct Bgra32 {  // stored blue, green, red, alpha
    static constexpr ptrdiff_t kFileBytes = 4;
    static constexpr ptrdiff_t kHostBytes = 4;
    static void Convert(const uint8_t *pixel, uint8_t *host) {
        host[0] = pixel[2];
        host[1] = pixel[1];
        host[2] = pixel[0];
        host[3] = pixel[3];
    }
};

template <typename Layout>
void UnpackLeftToRight(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    for (ptrdiff_t i = 0; i < width; ++i) {
        Layout::Convert(row + i * Layout::kFileBytes, hostLine + i * Layout::kHostBytes);
    }
}

// The stored row runs right to left: its first pixel is the line's last.
template <typename Layout>
void UnpackRightToLeft(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    const ptrdiff_t last = static_cast<ptrdiff_t>(width) - 1;
    for (ptrdiff_t i = 0; i < width; ++i) {
        Layout::Convert(row + i * Layout::kFileBytes, hostLine + (last - i) * Layout::kHostBytes);
    }
}

// Depths and modes without a host layout leave the line as it was.
void LeaveLineUntouched(const uint8_t * /*row*/, uint8_t * /*hostLine*/, int32_t /*width*/) {}

template <typename Layout>
[[nodiscard]] RowConversion ConversionOf(const IFFHandle &handle) {
    return handle.leftToRight != 0 ? &UnpackLeftToRight<Layout> : &UnpackRightToLeft<Layout>;
}

[[nodiscard]] RowConversion ConversionOf16(const IFFHandle &handle) {
    // Only grey images with alpha have 16-bit pixels and four samples.
    if (handle.colorType == IFF_COLOR_RGBA) {
        return ConversionOf<GreyAlpha16>(handle);
    }
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            return ConversionOf<Raw16>(handle);
        case IFF_SAMPLES_UNSCALED:
            return ConversionOf<Rgb16<Unscaled5>>(handle);
        case IFF_SAMPLES_SHIFTED:
            return ConversionOf<Rgb16<Shifted5>>(handle);
        case IFF_SAMPLES_REPLICATED:
            return ConversionOf<Rgb16<Replicated5>>(handle);
        default:
            return &LeaveLineUntouched;
    }
}

}  // namespace

void ChooseRowConversion(IFFHandle &handle) {
    switch (handle.bitsPerPixel) {
        case 8:
            handle.unpackRow = ConversionOf<Byte8>(handle);
            return;
        case 16:
            handle.unpackRow = ConversionOf16(handle);
            return;
        case 24:
            handle.unpackRow = ConversionOf<Bgr24>(handle);
            return;
        case 32:
            handle.unpackRow = ConversionOf<Bgra32>(handle);
            return;
        default:
            handle.unpackRow = &LeaveLineUntouched;
            return;
    }
}

}  // namespace tgaiff
