/*
 * Writes an Image as binary PGM, PPM or PAM: a text header, then the rows from top to bottom,
 * unscaled, with image.maxValue in the header to give their range.
 */
#include <cerrno>
#include <string>

#include "formats/pnm_format.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] const char *TupleType(int32_t channels) {
    switch (channels) {
        case 1:
            return "GRAYSCALE";
        case 2:
            return "GRAYSCALE_ALPHA";
        case 3:
            return "RGB";
        default:
            return "RGB_ALPHA";
    }
}

}  // namespace

// The magic number follows `kind` alone, so the caller must match it to the channels: P6 announces
// three samples a pixel whatever the rows hold.
bool WritePnm(const Image &image, PnmKind kind, std::FILE *file, Progress &progress, Failure &failure) {
    int written = 0;
    if (kind == PnmKind::kPam) {
        written = std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n",
                               image.width, image.height, image.channels, image.maxValue,
                               TupleType(image.channels));
    } else {
        written = std::fprintf(file, "P%c\n%d %d\n%d\n", kind == PnmKind::kPgm ? '5' : '6', image.width,
                               image.height, image.maxValue);
    }
    if (written < 0) {
        return Fail(failure, "writing the header", SystemReason(errno));
    }
    for (int32_t y = 0; y < image.height; ++y) {
        // Rows follow each other without padding, one byte a sample. A short count is a failure,
        // reported with the line counted from 1.
        if (std::fwrite(image.row(y), 1, image.rowBytes(), file) != image.rowBytes()) {
            return Fail(failure,
                        "writing line " + std::to_string(y + 1) + " of " + std::to_string(image.height),
                        SystemReason(errno));
        }
        progress.Advance();
    }
    return true;
}

}  // namespace tgaiff::tool
