// A whole image written through the plug-in as a TGA file.
#pragma once

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

// `image` must be what the plug-in writes: grey or colour-mapped with one
// sample a pixel, or RGB with three at maxValue 255 (24-bit pixels) or 31
// (16-bit pixels). The file is reached through `procs`, the host's callback
// table handed to the plug-in.
[[nodiscard]] bool WriteTgaImage(const Plugin &plugin, const Image &image, bool runLength,
                                 const IFFFileProcs *procs, Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
