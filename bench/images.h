// The benchmark's images, made in memory: a photo-like picture of smooth
// gradients with noise, a flat cartoon-like one of large areas of one
// colour, and their grey, 16-bit and alpha variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgaiff::bench {

// Host pixels, one byte a sample (16-bit words: two bytes, low first).
struct HostImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelBytes = 0;
    std::vector<uint8_t> pixels;

    [[nodiscard]] size_t Bytes() const { return pixels.size(); }
};

[[nodiscard]] HostImage PhotoRgb(int32_t width, int32_t height);
[[nodiscard]] HostImage FlatRgb(int32_t width, int32_t height);

// The luminance of an RGB image.
[[nodiscard]] HostImage Grey(const HostImage &rgb);

// The luminance of an RGB image, narrowed and with strong sensor noise on
// top, so that neighbours are seldom equal: its run-length packets are
// mostly raw.
[[nodiscard]] HostImage NoisyGrey(const HostImage &rgb);

// An alpha sample after each pixel: smooth with noise for the photo, flat
// areas for the cartoon.
[[nodiscard]] HostImage WithAlpha(const HostImage &rgb, bool flat);

// Grey, then alpha, from an RGBA image: the host line of grey with alpha.
[[nodiscard]] HostImage GreyWithAlpha(const HostImage &rgba);

// 16-bit TGA words of the top five bits of each sample, as the host of
// sample mode 0 holds them.
[[nodiscard]] HostImage Words555(const HostImage &rgb);

// The five-bit values themselves, one byte each, as in sample mode 1.
[[nodiscard]] HostImage Fives(const HostImage &rgb);

}  // namespace tgaiff::bench
