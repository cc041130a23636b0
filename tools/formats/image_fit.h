// Changes of an image's layout on its way from the input to an output that
// holds less: palettes expanded or built, grey made, alpha left out, samples
// widened or narrowed.
#pragma once

#include <cstdint>

#include "files/failure.h"
#include "formats/image.h"

namespace tgaiff::tool {

// A sample of 0 to `maxValue` as 0 to 255. 5-bit samples repeat their top
// bits below (as the plug-in widens 16-bit pixels); other depths round.
[[nodiscard]] uint8_t WidenSample(uint8_t value, int32_t maxValue);

// Colour-mapped to RGB; the palette goes.
[[nodiscard]] bool ExpandPalette(Image &image, Failure &failure);
// Grey (with alpha) to RGB (with alpha).
[[nodiscard]] bool ExpandGray(Image &image, Failure &failure);
// Any image to grey by luminance, alpha kept; neutral colours keep their value.
[[nodiscard]] bool MakeGray(Image &image, Failure &failure);
// Leaves the alpha channel, or the palette's transparency, out.
[[nodiscard]] bool DropAlpha(Image &image, Failure &failure);
// Grey or RGB without alpha, at most 256 colours, to colour-mapped, entries in
// the order the colours first appear.
[[nodiscard]] bool MakePalette(Image &image, Failure &failure);
// Samples to 0 to 255.
void WidenSamples(Image &image);
// Samples to 0 to 31, rounded.
void NarrowToFiveBits(Image &image);

}  // namespace tgaiff::tool
