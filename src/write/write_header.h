// Opening a TGA file for writing: the host's description and the header.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"
#include "tgaiff.h"

namespace tgaiff {

// Tests the host's description and derives the file's pixel format.
Status ValidateWriteInfo(IFFHandle &handle, IFFImageInfo &info);

// Creates the file, writes its header and obtains the write buffers. On
// failure the caller releases what the handle holds.
Status WriteTgaHeader(IFFHandle &handle, const void *name, int32_t mode);

}  // namespace tgaiff
