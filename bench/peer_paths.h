// The in-process peer's paths on the same images: stb_image decoding a TGA
// file held in memory or from its file, stb_image_write encoding one into
// memory or into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "images.h"

namespace tgaiff::bench {

// Decodes `file`; the bytes of pixels it produced, 0 on failure.
[[nodiscard]] size_t StbDecode(const std::vector<uint8_t> &file);

// The same from the file at `path`, as stb_image reads it.
[[nodiscard]] size_t StbDecodeFile(const char *path);

// Decodes `file` into a host image, for comparing pixels.
[[nodiscard]] HostImage StbDecodeImage(const std::vector<uint8_t> &file);

// Encodes `image` (1, 3 or 4 bytes a pixel) as TGA, run-length or raw, top
// row first, into `out`, whose capacity is kept.
[[nodiscard]] bool StbEncode(const HostImage &image, bool rle, std::vector<uint8_t> &out);

// The same, through stb_image_write's own file output, into `path`.
[[nodiscard]] bool StbEncodeToFile(const HostImage &image, bool rle, const char *path);

}  // namespace tgaiff::bench
