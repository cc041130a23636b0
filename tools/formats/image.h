// An image held whole in memory between reading its input and writing its
// output, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/failure.h"

namespace tgaiff::tool {

// TGA holds width and height in 16 bits; every input is checked against it
// before its pixels are allocated.
constexpr int32_t kMaxDimension = 65535;

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool operator==(const Rgb &) const = default;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    // 1: grey, or a palette index when `palette` is not empty; 2: grey, alpha;
    // 3: red, green, blue; 4: red, green, blue, alpha.
    int32_t channels = 0;
    // The largest sample value, 1 to 255 (31 for the 5-bit samples of 16-bit
    // TGA pixels). Palette entries and indices always use 0 to 255.
    int32_t maxValue = 255;
    std::vector<Rgb> palette;      // 1 to 256 entries for colour-mapped images
    bool paletteHasAlpha = false;  // some entries are not opaque (a PNG's transparency table)
    std::unique_ptr<uint8_t[]> pixels;

    [[nodiscard]] bool isMapped() const { return !palette.empty(); }
    [[nodiscard]] bool hasAlpha() const { return channels == 2 || channels == 4 || paletteHasAlpha; }
    [[nodiscard]] size_t rowBytes() const {
        return static_cast<size_t>(width) * static_cast<size_t>(channels);
    }
    [[nodiscard]] uint8_t *row(int32_t y) { return pixels.get() + static_cast<size_t>(y) * rowBytes(); }
    [[nodiscard]] const uint8_t *row(int32_t y) const {
        return pixels.get() + static_cast<size_t>(y) * rowBytes();
    }
};

// Sets the geometry and obtains the pixels (uninitialised). Fails plainly
// when the memory is not there, instead of ending the program.
[[nodiscard]] bool AllocateImage(Image &image, int32_t width, int32_t height, int32_t channels,
                                 Failure &failure);

}  // namespace tgaiff::tool
