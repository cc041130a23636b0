// The file pixel layouts as the reader converts them: each names its size
// in the file and on the host and converts one pixel. The portable row
// loops run them over whole rows, the vector code over the pixels left
// after its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "read/rgb555.h"

namespace tgaiff::layout {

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

// Converts pixels `first` to width - 1 of a row; a row stored right to left
// puts its first pixel last on the host line.
template <typename Layout, bool kRightToLeft>
void ConvertPixels(const uint8_t *row, uint8_t *hostLine, ptrdiff_t first, ptrdiff_t width) {
    for (ptrdiff_t i = first; i < width; ++i) {
        const ptrdiff_t at = kRightToLeft ? width - 1 - i : i;
        Layout::Convert(row + i * Layout::kFileBytes, hostLine + at * Layout::kHostBytes);
    }
}

}  // namespace tgaiff::layout
