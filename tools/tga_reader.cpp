/*
 * Opens a TGA file through the plug-in, sizes the image from the reported info, copies each line
 * to its row and, for a colour-mapped file, adds the palette. The palette must come last, since
 * its length is found by scanning the finished pixels. A failing step ends the read with false and
 * can leave `image` partly filled.
 */
#include "tga_reader.h"

#include <cstring>

#include "tga_source.h"

namespace tgaiff::tool {

namespace {

// A colour-mapped image's palette, cut after the last entry a pixel uses
// (the plug-in always delivers 256).
[[nodiscard]] bool TakePalette(TgaSource &source, Image &image, Failure &failure) {
    uint8_t palette[kPaletteBytes];
    const int32_t status = source.ReadPalette(palette);
    if (status != IFF_OK) {
        return FailWithStatus(failure, "reading the colour map", status);
    }
    // Highest index plus one: pixels 0, 7 and 3 give 8. Unused entries below the highest stay, so
    // pixel indices remain valid.
    int32_t used = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            used = row[x] + 1 > used ? row[x] + 1 : used;
        }
    }
    image.palette.resize(static_cast<size_t>(used));
    for (int32_t entry = 0; entry < used; ++entry) {
        const uint8_t *rgb = palette + 3 * entry;
        image.palette[static_cast<size_t>(entry)] = Rgb{rgb[0], rgb[1], rgb[2]};
    }
    return true;
}

}  // namespace

bool ReadTgaImage(const Plugin &plugin, const char *path, Image &image, Progress &progress,
                  Failure &failure) {
    TgaSource source(plugin);
    if (!source.Open(path, failure)) {
        return false;
    }
    const IFFImageInfo &info = source.info();
    if (!AllocateImage(image, info.width, info.height, source.samplesPerPixel(), failure)) {
        return false;
    }
    image.maxValue = info.bitsPerSample == 5 ? 31 : 255;
    progress.SetSteps(static_cast<uint64_t>(info.height));
    // Lines come in the file's order; a bottom-up file's first line is the last row.
    for (int32_t line = 0; line < info.height; ++line) {
        const int32_t y = info.bottomUp != 0 ? info.height - 1 - line : line;
        if (!source.ReadLine(image.row(y), failure)) {
            return false;
        }
        progress.Advance();
    }
    if (info.colorType == IFF_COLOR_PALETTE && !TakePalette(source, image, failure)) {
        return false;
    }
    // A failure on closing fails the whole read, even with every pixel in place.
    return source.Close(failure);
}

}  // namespace tgaiff::tool
