// What each output format can hold, and the changes an image needs to get
// there: the lossless ones always, the lossy ones only when an option asks.
#pragma once

#include <string>

#include "files/failure.h"
#include "formats/file_format.h"
#include "formats/image.h"

namespace tgaiff::tool {

struct ConvertOptions {
    bool runLength = false;        // --rle: TGA run-length packets, the shortest for each row
    bool standardPackets = false;  // --standard-packets: run-length packets of the plug-in's standard rule
    bool rgb16 = false;            // --rgb16: 16-bit TGA pixels
    bool gray = false;             // --gray: grey by luminance
    bool palette = false;          // --palette: colour-mapped, at most 256 colours
    bool dropAlpha = false;        // --drop-alpha: leave the alpha channel out
    bool reduceDepth = false;      // --reduce-depth: 16-bit input samples to 8 bits
    bool bottomUp = false;         // --bottom-up: TGA rows stored bottom row first
    std::string imageId;           // --id TEXT: the TGA image ID field
};

// Makes `image` one that `format` holds as the options ask: for TGA, grey or
// colour-mapped (one sample a pixel, 0 to 255), grey with alpha (two, 0 to
// 255), RGB (three, 0 to 255, or 0 to 31 with --rgb16) or RGBA (four, 0 to
// 255); for PPM RGB; for PGM grey; for PAM and PNG anything
// but a palette for PAM. Refuses, saying which option would do it, what only
// a lossy change could make fit.
[[nodiscard]] bool FitForOutput(Image &image, FileFormat format, const ConvertOptions &options,
                                Failure &failure);

}  // namespace tgaiff::tool
