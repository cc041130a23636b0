// A whole image written through the plug-in as a TGA file.
#pragma once

#include <cstddef>
#include <string>

#include "commands/progress.h"
#include "files/failure.h"
#include "formats/image.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

// How the rows are stored: as they are, or as run-length packets of either rule.
enum class TgaPackets { kNone, kCompact, kStandard };

// The header holds the image ID field's length in one byte.
constexpr size_t kMostImageIdBytes = 255;

// How the file stores what is not the pixels themselves.
struct TgaLayout {
    TgaPackets packets = TgaPackets::kNone;
    bool bottomUp = false;  // the bottom row stored first (the file's origin at the bottom left)
    std::string imageId;    // the image ID field, at most kMostImageIdBytes bytes
};

// `image` must be what the plug-in writes: grey or colour-mapped with one
// sample a pixel, grey with alpha with two at maxValue 255 (16-bit pixels),
// RGB with three at maxValue 255 (24-bit pixels) or 31 (16-bit pixels), or
// RGBA with four at maxValue 255 (32-bit pixels). A colour map holds as many
// entries as the image's palette. The file is reached through `procs`, the
// host's callback table handed to the plug-in.
[[nodiscard]] bool WriteTgaImage(const Plugin &plugin, const Image &image, const TgaLayout &layout,
                                 const IFFFileProcs64 *procs, Progress &progress, Failure &failure);

}  // namespace tgaiff::tool
