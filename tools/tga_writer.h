// A whole image written through the plug-in as a TGA file.
#pragma once

#include "failure.h"
#include "image.h"
#include "output_file.h"
#include "plugin.h"
#include "progress.h"

namespace tgaiff::tool {

// `image` must be what the plug-in writes: grey or colour-mapped with one
// sample a pixel, or RGB with three at maxValue 255 (24-bit pixels) or 31
// (16-bit pixels). The plug-in closes the output's descriptor.
[[nodiscard]] bool WriteTgaImage(const Plugin &plugin, const Image &image, bool runLength, OutputFile &output,
                                 Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
