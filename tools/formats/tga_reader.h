// A whole TGA image read through the plug-in, top row first.
#pragma once

#include <cstdint>

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"
#include "formats/tga_source.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

// What a cut file left out of its image.
struct MissingLines {
    int32_t count = 0;      // the last lines the file stores
    bool bottomUp = false;  // the file stores the bottom row first, so these are the top rows
};

// Grey and colour-mapped images come as one sample a pixel (with the
// palette), RGB as three (16-bit pixels as 5-bit samples, maxValue 31), RGB
// with alpha as four. With `keepPartial`, a file that ends early still gives
// its image: the rows of the lines it lacks are zero (transparent where there
// is alpha), and `missing` says which they are.
[[nodiscard]] bool ReadTgaImage(const Plugin &plugin, const TgaInput &input, bool keepPartial, Image &image,
                                MissingLines &missing, Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
