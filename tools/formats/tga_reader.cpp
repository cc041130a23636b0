#include "formats/tga_reader.h"

#include <cstring>

#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

// A colour-mapped image's palette, cut after the last entry a pixel uses
// (the plug-in always delivers 256).
[[nodiscard]] bool TakePalette(TgaSource &source, Image &image, Failure &failure) {
    // Indices past a short map take entries of zero, never bytes left on the stack.
    uint8_t palette[kPaletteBytes] = {};
    const int32_t status = source.ReadPalette(palette);
    if (status != IFF_OK) {
        return FailWithStatus(failure, "reading the colour map", status);
    }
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

bool ReadTgaImage(const Plugin &plugin, const TgaInput &input, bool keepPartial, Image &image,
                  MissingLines &missing, Progress &progress, Failure &failure) {
    missing = MissingLines{};
    TgaSource source(plugin);
    if (!source.Open(input, failure)) {
        return false;
    }
    const IFFImageInfo &info = source.info();
    if (!AllocateImage(image, info.width, info.height, source.samplesPerPixel(), failure)) {
        return false;
    }
    image.maxValue = info.bitsPerSample == 5 ? 31 : 255;
    progress.SetSteps(static_cast<uint64_t>(info.height));
    // Lines come in the file's order; a bottom-up file's first line is the last row.
    auto rowOf = [&info](int32_t line) { return info.bottomUp != 0 ? info.height - 1 - line : line; };
    for (int32_t line = 0; line < info.height; ++line) {
        if (!source.ReadLine(image.row(rowOf(line)), failure)) {
            if (!keepPartial || !source.truncated()) {
                return false;
            }
            // The plug-in has delivered every line before the one it could not finish.
            missing.count = info.height - line;
            missing.bottomUp = info.bottomUp != 0;
            for (int32_t rest = line; rest < info.height; ++rest) {
                std::memset(image.row(rowOf(rest)), 0, image.rowBytes());
            }
            break;
        }
        progress.Advance();
    }
    if (info.colorType == IFF_COLOR_PALETTE && !TakePalette(source, image, failure)) {
        return false;
    }
    // A cut file's close has nothing left to report.
    Failure closing;
    return source.Close(missing.count != 0 ? closing : failure) || missing.count != 0;
}

}  // namespace tgaiff::tool
