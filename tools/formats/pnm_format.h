// Netpbm images: PGM, PPM and PAM, binary and plain.
#pragma once

#include <cstdio>

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"

namespace tgaiff::tool {

enum class PnmKind { kPgm, kPpm, kPam };

// Reads the first image of a PGM, PPM (binary or plain) or PAM file. Samples
// above 8 bits are refused unless `reduceDepth` asks to scale them to 8 bits.
[[nodiscard]] bool ReadPnm(std::FILE *file, bool reduceDepth, Image &image, Progress &progress,
                           Failure &failure);

// Writes `image` in binary form: PGM takes one sample a pixel, PPM three, PAM
// one to four. The image has no palette.
[[nodiscard]] bool WritePnm(const Image &image, PnmKind kind, std::FILE *file, Progress &progress,
                            Failure &failure);

}  // namespace tgaiff::tool
