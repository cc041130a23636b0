/*
 * Every picture comes from arithmetic and fixed seeds, so the same width and height give the same
 * bytes on each run. The photo-like and the flat RGB picture are painted from nothing; the
 * remaining functions derive a new picture from one passed in and leave the source as it was.
 * Results are packed without padding between rows, so pixel (x, y) starts at (y * width + x) *
 * pixelBytes. The derived functions step through their source by a fixed pixel size, so the caller
 * has to pass the layout each expects.
 */
#include "images.h"

#include <algorithm>
#include <cmath>

namespace tgaiff::bench {

namespace {

// A small fixed generator, so that every run measures the same pictures.
struct Random {
    // Must start nonzero, since shifts and XORs turn zero into zero for ever. Each picture seeds
    // its own instance, so an extra draw in one leaves the others unchanged.
    uint64_t state;
    // One 64-bit xorshift step, returning bits 16 to 47 of the new state.
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    // Both ends are included, and low must not exceed high.
    int32_t In(int32_t low, int32_t high) { return low + static_cast<int32_t>(Next() % (high - low + 1)); }
};

uint8_t Clamp(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The cast comes first so that the whole product is computed in size_t. The new bytes are zero.
HostImage Blank(int32_t width, int32_t height, int32_t pixelBytes) {
    HostImage image;
    image.width = width;
    image.height = height;
    image.pixelBytes = pixelBytes;
    image.pixels.resize(static_cast<size_t>(width) * height * pixelBytes);
    return image;
}

// Worked out once per column or row, so the photo loop adds table entries instead of calling sin
// for each pixel. The full cycle is 2 * pi * period long: 97 gives about 609 pixels.
std::vector<int32_t> Wave(int32_t count, double period, double amplitude) {
    std::vector<int32_t> wave(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        wave[i] = static_cast<int32_t>(amplitude * std::sin(i / period));
    }
    return wave;
}

// Grey by luminance, in fixed point.
uint8_t Luma(const uint8_t *rgb) {
    // The weights add up to 256, so white stays 255 after the shift.
    return static_cast<uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8);
}

}  // namespace

HostImage PhotoRgb(int32_t width, int32_t height) {
    HostImage image = Blank(width, height, 3);
    const std::vector<int32_t> alongX = Wave(width, 97.0, 40.0);
    const std::vector<int32_t> alongY = Wave(height, 151.0, 35.0);
    Random random{0x9E3779B97F4A7C15ull};
    uint8_t *at = image.pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, at += 3) {
            // Gradients across the picture, slow waves, and a little sensor
            // noise, so that neighbours are close but seldom equal.
            const uint32_t noise = random.Next();
            // Each channel takes its own three bits of the one draw, giving noise of -3 to 4. Here
            // the sum can pass 255 slightly, hence Clamp.
            at[0] = Clamp(x * 180 / width + 40 + alongY[y] + static_cast<int32_t>(noise & 7) - 3);
            at[1] = Clamp(y * 200 / height + 20 + alongX[x] + static_cast<int32_t>((noise >> 3) & 7) - 3);
            at[2] = Clamp((x + y) * 150 / (width + height) + 60 + (alongX[x] + alongY[y]) / 2 +
                          static_cast<int32_t>((noise >> 6) & 7) - 3);
        }
    }
    return image;
}

HostImage FlatRgb(int32_t width, int32_t height) {
    HostImage image = Blank(width, height, 3);
    Random random{0xD1B54A32D192ED03ull};
    const auto paint = [&image](int32_t x, int32_t y, const uint8_t *colour) {
        std::copy(colour, colour + 3, image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 3);
    };
    const uint8_t sky[3] = {120, 190, 250};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            paint(x, y, sky);
        }
    }
    // Rectangles and discs of one colour each, the later over the earlier.
    const int32_t scale = std::max(1, std::min(width, height) / 16);
    for (int32_t shape = 0; shape < 120; ++shape) {
        // Braces evaluate from left to right, which fixes the order of the three draws.
        const uint8_t colour[3] = {static_cast<uint8_t>(random.In(0, 255)),
                                   static_cast<uint8_t>(random.In(0, 255)),
                                   static_cast<uint8_t>(random.In(0, 255))};
        const int32_t cx = random.In(0, width - 1);
        const int32_t cy = random.In(0, height - 1);
        // At 4096 pixels scale is 256 and the radius 128 to 768. A radius of 0, possible in tiny
        // pictures, paints nothing.
        const int32_t radius = random.In(scale / 2, 3 * scale);
        const bool disc = shape % 2 == 1;
        for (int32_t y = std::max(0, cy - radius); y < std::min(height, cy + radius); ++y) {
            for (int32_t x = std::max(0, cx - radius); x < std::min(width, cx + radius); ++x) {
                const int64_t dx = x - cx;
                const int64_t dy = y - cy;
                if (!disc || dx * dx + dy * dy < int64_t{radius} * radius) {
                    paint(x, y, colour);
                }
            }
        }
    }
    return image;
}

HostImage Grey(const HostImage &rgb) {
    HostImage grey = Blank(rgb.width, rgb.height, 1);
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        grey.pixels[i] = Luma(rgb.pixels.data() + 3 * i);
    }
    return grey;
}

HostImage NoisyGrey(const HostImage &rgb) {
    HostImage grey = Grey(rgb);
    Random random{0x8CB92BA72F3D8DD7ull};
    for (uint8_t &sample : grey.pixels) {
        // 48 to 207 and noise of -32 to 31 on top: never clamped, and two
        // neighbours equal about once in 64.
        sample = static_cast<uint8_t>(48 + sample * 5 / 8 + static_cast<int32_t>(random.Next() & 63) - 32);
    }
    return grey;
}

HostImage GreyWithAlpha(const HostImage &rgba) {
    HostImage greyAlpha = Blank(rgba.width, rgba.height, 2);
    for (size_t i = 0; i < greyAlpha.pixels.size() / 2; ++i) {
        const uint8_t *pixel = rgba.pixels.data() + 4 * i;
        greyAlpha.pixels[2 * i] = Luma(pixel);
        greyAlpha.pixels[2 * i + 1] = pixel[3];
    }
    return greyAlpha;
}

// In a flat picture 4096 rows high, rows 1366 to 2047 get alpha 128. The photo's ramp falls from
// 255 at the left to about 128 at the right.
HostImage WithAlpha(const HostImage &rgb, bool flat) {
    HostImage rgba = Blank(rgb.width, rgb.height, 4);
    Random random{0xA0761D6478BD642Full};
    for (int32_t y = 0; y < rgb.height; ++y) {
        for (int32_t x = 0; x < rgb.width; ++x) {
            const size_t i = static_cast<size_t>(y) * rgb.width + x;
            std::copy(rgb.pixels.data() + 3 * i, rgb.pixels.data() + 3 * i + 3, rgba.pixels.data() + 4 * i);
            // Flat: opaque but for one see-through band; photo: a soft ramp.
            rgba.pixels[4 * i + 3] =
                flat ? (y > rgb.height / 3 && y < rgb.height / 2 ? 128 : 255)
                     : Clamp(255 - x * 128 / rgb.width + static_cast<int32_t>(random.Next() & 3));
        }
    }
    return rgba;
}

// The first sample lands in bits 10 to 14, the third in bits 0 to 4, and bit 15 stays clear: (255,
// 128, 8) becomes 0x7E01, stored as 01 7E.
HostImage Words555(const HostImage &rgb) {
    HostImage words = Blank(rgb.width, rgb.height, 2);
    for (size_t i = 0; i < words.pixels.size() / 2; ++i) {
        const uint8_t *pixel = rgb.pixels.data() + 3 * i;
        const uint32_t word =
            (uint32_t{pixel[0]} >> 3 << 10) | (uint32_t{pixel[1]} >> 3 << 5) | (pixel[2] >> 3);
        words.pixels[2 * i] = static_cast<uint8_t>(word & 0xFF);
        words.pixels[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return words;
}

HostImage Fives(const HostImage &rgb) {
    HostImage fives = rgb;
    for (uint8_t &sample : fives.pixels) {
        sample = static_cast<uint8_t>(sample >> 3);
    }
    return fives;
}

}  // namespace tgaiff::bench
