// Opening a TGA file for reading: the header, the fields before the pixel
// data, and the description reported to the host.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"
#include "frame/tga_format.h"
#include "tgaiff.h"

namespace tgaiff {

// Whether the reader accepts a header, and if not, whether it breaks the
// format or describes what the reader does not deliver.
HeaderVerdict JudgeTgaHeader(const TgaHeader &header);

// Opens the file, tests and interprets its header, records where the colour
// map and the pixel data begin and obtains the read buffers. On failure the
// caller releases what the handle holds.
Status ReadTgaHeader(IFFHandle &handle, const void *name);

// Reports the opened image in the host's description.
void FillImageInfo(IFFImageInfo &info, const IFFHandle &handle);

}  // namespace tgaiff
