// The host pixel layouts as the writer packs them into file pixels: each
// names its size on the host and in the file and packs one pixel. The
// portable row loops run them over whole rows, the vector code over the
// pixels left after its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tgaiff::packing {

// A TGA 16-bit pixel is a little-endian word: bit 15 attribute, then 5 bits
// each of red, green and blue.
inline void StoreWord555(uint8_t *at, uint32_t red5, uint32_t green5, uint32_t blue5) {
    const uint32_t word = (red5 << 10) | (green5 << 5) | blue5;
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}

struct Word555Unscaled {  // sample mode 1: the low five bits of each sample
    static constexpr ptrdiff_t kHostBytes = 3;
    static constexpr ptrdiff_t kFileBytes = 2;
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        StoreWord555(pixel, host[0] & 31u, host[1] & 31u, host[2] & 31u);
    }
};

struct Word555Shifted {  // sample modes 2 and 3: the top five bits of each sample
    static constexpr ptrdiff_t kHostBytes = 3;
    static constexpr ptrdiff_t kFileBytes = 2;
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        StoreWord555(pixel, host[0] >> 3u, host[1] >> 3u, host[2] >> 3u);
    }
};

// TGA stores true-colour samples blue first; alpha, when present, stays last.
struct Bgr24 {
    static constexpr ptrdiff_t kHostBytes = 3;
    static constexpr ptrdiff_t kFileBytes = 3;
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        pixel[0] = host[2];
        pixel[1] = host[1];
        pixel[2] = host[0];
    }
};

struct Bgra32 {
    static constexpr ptrdiff_t kHostBytes = 4;
    static constexpr ptrdiff_t kFileBytes = 4;
    static void Pack(const uint8_t *host, uint8_t *pixel) {
        pixel[0] = host[2];
        pixel[1] = host[1];
        pixel[2] = host[0];
        pixel[3] = host[3];
    }
};

// Packs host pixels `first` to width - 1 into `row`.
template <typename Layout>
void PackPixels(const uint8_t *hostLine, uint8_t *row, ptrdiff_t first, ptrdiff_t width) {
    for (ptrdiff_t i = first; i < width; ++i) {
        Layout::Pack(hostLine + i * Layout::kHostBytes, row + i * Layout::kFileBytes);
    }
}

}  // namespace tgaiff::packing
