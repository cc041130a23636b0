/*
 * Changes an image in place, step by step, until the chosen output format can take it, or stops at
 * the first step that fails. The order matters: alpha is settled first, then grey is made, then a
 * palette built, and only then come the changes the format itself needs. A refusal names the
 * option that would allow the loss. After a failure the image may already carry the earlier
 * changes.
 */
#include "formats/output_fit.h"

#include <string>

#include "formats/image_fit.h"

namespace tgaiff::tool {

namespace {

// TGA holds alpha in 32-bit RGBA pixels and 16-bit grey ones: not in
// colour-mapped or 16-bit RGB output, nor for a palette whose transparency
// the image keeps no values of.
[[nodiscard]] bool HoldsAlpha(const Image &image, FileFormat format, const ConvertOptions &options) {
    if (format == FileFormat::kTga) {
        return !options.rgb16 && !image.paletteHasAlpha;
    }
    return format == FileFormat::kPng || format == FileFormat::kPam;
}

[[nodiscard]] std::string OutputWords(FileFormat format, const ConvertOptions &options) {
    if (options.palette) {
        return "colour-mapped";
    }
    if (format == FileFormat::kTga && (options.rgb16 || options.gray)) {
        return options.rgb16 ? "16-bit TGA" : "grey TGA";
    }
    return FormatName(format);
}

[[nodiscard]] const char *KindWords(const Image &image) {
    // Asked first, because a mapped image also has one channel and would otherwise pass for grey.
    if (image.isMapped()) {
        return "colour-mapped";
    }
    return image.channels <= 2 ? "grey" : "RGB";
}

[[nodiscard]] bool FitAlpha(Image &image, FileFormat format, const ConvertOptions &options,
                            Failure &failure) {
    if (!image.hasAlpha()) {
        return true;
    }
    // Comes before the refusal below, so --drop-alpha lets through an image that would otherwise
    // be turned away.
    if (options.dropAlpha) {
        return DropAlpha(image, failure);
    }
    // MakePalette takes images without alpha, so --palette refuses alpha even for a format that
    // could hold it.
    if (!HoldsAlpha(image, format, options) || options.palette) {
        return Fail(
            failure, "converting to " + OutputWords(format, options),
            "the image has an alpha channel, which tgaiff cannot write there; --drop-alpha leaves it out");
    }
    return true;
}

}  // namespace

bool FitForOutput(Image &image, FileFormat format, const ConvertOptions &options, Failure &failure) {
    if (!FitAlpha(image, format, options, failure)) {
        return false;
    }
    if (options.gray && !MakeGray(image, failure)) {
        return false;
    }
    // After MakeGray, so the colours counted against the limit of 256 are the grey ones.
    if (options.palette && !MakePalette(image, failure)) {
        return false;
    }
    switch (format) {
        case FileFormat::kTga:
            if (options.rgb16) {
                // The palette goes first: until then the single channel holds indices, which
                // ExpandGray would take for grey levels.
                if (!ExpandPalette(image, failure) || !ExpandGray(image, failure)) {
                    return false;
                }
                NarrowToFiveBits(image);
                return true;
            }
            // Grey with alpha stays grey with alpha.
            WidenSamples(image);
            return true;
        case FileFormat::kPpm:
            return ExpandPalette(image, failure) && ExpandGray(image, failure);
        case FileFormat::kPgm:
            // Alpha was refused or dropped by FitAlpha, so an unmapped image that fails here is
            // RGB.
            if (image.isMapped() || image.channels != 1) {
                return Fail(failure, "converting to PGM",
                            std::string("the image is ") + KindWords(image) +
                                " and PGM holds grey only; --gray converts it");
            }
            return true;
        case FileFormat::kPam:
            return ExpandPalette(image, failure);
        // A PNG needs nothing here: WritePng widens narrow samples row by row itself.
        default:
            return true;
    }
}

}  // namespace tgaiff::tool
