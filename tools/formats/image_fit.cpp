/*
 * Converts an image in memory between sample layouts and sample ranges. The layout changes fill a
 * second image row by row and move it over the first at the end, so the source stays readable
 * while it is converted; an image that already has the layout returns early. The range changes
 * rewrite the samples in place and cannot fail. maxValue goes along with the samples, which lets
 * layout and range change separately, except that building a palette widens first.
 */
#include "formats/image_fit.h"

#include <unordered_map>
#include <utility>

namespace tgaiff::tool {

namespace {

// A new image of the same size and maxValue with `channels` samples a pixel.
[[nodiscard]] bool Reshaped(const Image &image, int32_t channels, Image &result, Failure &failure) {
    if (!AllocateImage(result, image.width, image.height, channels, failure)) {
        return false;
    }
    result.maxValue = image.maxValue;
    return true;
}

// Rec. 601 luma weights, in thousandths; they add up to 1000.
[[nodiscard]] uint8_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
    // The 500 rounds to the nearest: pure red of 255 gives (76245 + 500) / 1000 = 76. The result
    // never exceeds the largest of the three samples, so it stays valid for any maxValue.
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

}  // namespace

uint8_t WidenSample(uint8_t value, int32_t maxValue) {
    if (maxValue == 255) {
        return value;
    }
    if (maxValue == 31) {
        // Both ends of the range are met: 0 stays 0 and 31 becomes 248 | 7 = 255. In between, 16
        // becomes 128 | 4 = 132.
        return static_cast<uint8_t>(value << 3 | value >> 2);
    }
    // Half of maxValue is added to round: with a maxValue of 15, 7 gives (1785 + 7) / 15 = 119.
    // maxValue must not be 0.
    return static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

bool ExpandPalette(Image &image, Failure &failure) {
    if (!image.isMapped()) {
        return true;
    }
    Image result;
    if (!Reshaped(image, 3, result, failure)) {
        return false;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.row(y);
        uint8_t *to = result.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            // The lookup checks no bounds, so the indices must already be below the palette's
            // size. ReadPng makes sure of this for its images.
            const Rgb &entry = image.palette[from[x]];
            to[3 * x] = entry.red;
            to[3 * x + 1] = entry.green;
            to[3 * x + 2] = entry.blue;
        }
    }
    // The new image has an empty palette and paletteHasAlpha unset, so the move clears both.
    image = std::move(result);
    return true;
}

bool ExpandGray(Image &image, Failure &failure) {
    // A mapped image has one channel too, but its samples are indices and must not be copied as
    // grey.
    if (image.isMapped() || image.channels > 2) {
        return true;
    }
    const bool alpha = image.channels == 2;
    Image result;
    if (!Reshaped(image, alpha ? 4 : 3, result, failure)) {
        return false;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.row(y);
        uint8_t *to = result.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t grey = from[x * image.channels];
            to[x * result.channels] = to[x * result.channels + 1] = to[x * result.channels + 2] = grey;
            if (alpha) {
                to[x * result.channels + 3] = from[x * image.channels + 1];
            }
        }
    }
    image = std::move(result);
    return true;
}

bool MakeGray(Image &image, Failure &failure) {
    // Indices say nothing about brightness, so the colours are looked up before the channels are
    // judged.
    if (!ExpandPalette(image, failure)) {
        return false;
    }
    if (image.channels <= 2) {
        return true;
    }
    const bool alpha = image.channels == 4;
    Image result;
    if (!Reshaped(image, alpha ? 2 : 1, result, failure)) {
        return false;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.row(y);
        uint8_t *to = result.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t *pixel = from + x * image.channels;
            to[x * result.channels] = Luminance(pixel[0], pixel[1], pixel[2]);
            if (alpha) {
                to[x * result.channels + 1] = pixel[3];
            }
        }
    }
    image = std::move(result);
    return true;
}

bool DropAlpha(Image &image, Failure &failure) {
    // For a mapped image this flag is all there is to drop, as its entries hold no alpha values.
    image.paletteHasAlpha = false;
    if (image.channels != 2 && image.channels != 4) {
        return true;
    }
    Image result;
    // Alpha is the last sample of a pixel, so leaving out one channel turns 2 into 1 and 4 into 3.
    if (!Reshaped(image, image.channels - 1, result, failure)) {
        return false;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.row(y);
        uint8_t *to = result.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t sample = 0; sample < result.channels; ++sample) {
                to[x * result.channels + sample] = from[x * image.channels + sample];
            }
        }
    }
    image = std::move(result);
    return true;
}

bool MakePalette(Image &image, Failure &failure) {
    if (image.isMapped()) {
        return true;
    }
    // Palette entries run from 0 to 255, so the samples must do so before they become colours. The
    // caller's image stays widened even if a later step fails.
    WidenSamples(image);
    Image result;
    if (!Reshaped(image, 1, result, failure)) {
        return false;
    }
    std::unordered_map<uint32_t, uint8_t> indices;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *from = image.row(y);
        uint8_t *to = result.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t *pixel = from + x * image.channels;
            // Any channel count but 1 is read as RGB, so alpha must be gone by now: with two
            // channels, pixel[2] would belong to the next pixel.
            const Rgb color =
                image.channels == 1 ? Rgb{pixel[0], pixel[0], pixel[0]} : Rgb{pixel[0], pixel[1], pixel[2]};
            const uint32_t key = static_cast<uint32_t>(color.red) << 16 | color.green << 8 | color.blue;
            auto found = indices.find(key);
            if (found == indices.end()) {
                // Tested only for a colour not seen before, so exactly 256 colours pass and the
                // indices 0 to 255 fit a byte.
                if (result.palette.size() == 256) {
                    return Fail(failure, "making a palette",
                                "the image has more than 256 colours, the most a palette holds");
                }
                found = indices.emplace(key, static_cast<uint8_t>(result.palette.size())).first;
                result.palette.push_back(color);
            }
            to[x] = found->second;
        }
    }
    result.maxValue = 255;
    image = std::move(result);
    return true;
}

void WidenSamples(Image &image) {
    if (image.maxValue == 255) {
        return;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.row(y);
        for (size_t at = 0; at < image.rowBytes(); ++at) {
            row[at] = WidenSample(row[at], image.maxValue);
        }
    }
    image.maxValue = 255;
}

void NarrowToFiveBits(Image &image) {
    if (image.maxValue == 31) {
        return;
    }
    const int32_t from = image.maxValue;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.row(y);
        for (size_t at = 0; at < image.rowBytes(); ++at) {
            // Rounds to the nearest: from 255, 128 gives (3968 + 127) / 255 = 16. A 5-bit value
            // that was widened comes back unchanged, as 132 also gives 16.
            row[at] = static_cast<uint8_t>((row[at] * 31 + from / 2) / from);
        }
    }
    image.maxValue = 31;
}

}  // namespace tgaiff::tool
