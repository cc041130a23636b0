// One line of an image being written: packed into rowBuffer and written as
// it is or as run-length packets.
#pragma once

#include <cstdint>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/status.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"

namespace tgaiff {

// Converts the host line at `hostLine` into the next stored row and writes
// it. Inline: it runs once a line, between the entry point and the callback.
inline Status WriteNextRow(IFFHandle &handle, const uint8_t *hostLine) {
    PackRow(handle, hostLine);
    if (handle.compression == IFF_COMPRESS_RLE) {
        const int32_t packetBytes = EncodeRleRow(handle, handle.write.packetBuffer);
        return WriteExactly(handle, handle.write.packetBuffer, packetBytes);
    }
    return WriteExactly(handle, handle.rowBuffer, handle.fileRowBytes);
}

}  // namespace tgaiff
