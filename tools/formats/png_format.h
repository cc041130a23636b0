// PNG images through libpng.
#pragma once

#include <cstdio>

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"

namespace tgaiff::tool {

// Reads a PNG file as stored (no gamma or colour correction): grey of 1 to 8
// bits as 8-bit grey, palettes as palettes, transparency as alpha. 16-bit
// samples are refused unless `reduceDepth` asks to scale them to 8 bits.
[[nodiscard]] bool ReadPng(std::FILE *file, bool reduceDepth, Image &image, Progress &progress,
                           Failure &failure);

// Writes `image` as an 8-bit PNG: grey, grey with alpha, RGB, RGB with alpha
// or colour-mapped. Samples of fewer bits are widened, with an sBIT chunk
// saying how many bits they had.
[[nodiscard]] bool WritePng(const Image &image, std::FILE *file, Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
