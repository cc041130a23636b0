// A whole image written through the plug-in as a TGA file.
#pragma once

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

// `image` must be what the plug-in writes: grey or colour-mapped with one
// sample a pixel, grey with alpha with two at maxValue 255 (16-bit pixels),
// RGB with three at maxValue 255 (24-bit pixels) or 31 (16-bit pixels), or
// RGBA with four at maxValue 255 (32-bit pixels). The file is reached through `procs`,
// the host's callback table handed to the plug-in. How the rows are stored: as they are, or as run-length
// packets of either rule.
enum class TgaPackets { kNone, kCompact, kStandard };

[[nodiscard]] bool WriteTgaImage(const Plugin &plugin, const Image &image, TgaPackets packets,
                                 const IFFFileProcs64 *procs, Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
