// A whole TGA image read through the plug-in, top row first.
#pragma once

#include "failure.h"
#include "image.h"
#include "plugin.h"
#include "progress.h"

namespace tgaiff::tool {

// Grey and colour-mapped images come as one sample a pixel (with the
// palette), RGB as three (16-bit pixels as 5-bit samples, maxValue 31), RGB
// with alpha as four.
[[nodiscard]] bool ReadTgaImage(const Plugin &plugin, const char *path, Image &image, Progress &progress,
                                Failure &failure);

}  // namespace tgaiff::tool
