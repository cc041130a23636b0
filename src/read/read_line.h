// One line of an image being read: its stored row brought into rowBuffer.
#pragma once

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// True when the image has no further line to deliver: it ends at its last
// row, whatever bytes follow the pixel data.
[[nodiscard]] inline bool IsPastLastLine(const IFFHandle &handle) {
    return handle.currentLine + handle.read.pendingSkip >= handle.height;
}

// Decodes and discards the rows a forward seek left to skip, then decodes
// the next row of a run-length image into rowBuffer.
Status FetchRleRowToDeliver(IFFHandle &handle);

// Reads the stored row currentLine of an uncompressed image into rowBuffer,
// from the row's own offset. A short read keeps the bytes that arrived and
// the next call reads only the rest, so no byte of a cut file is read
// twice; either way the call fails, and the next one seeks first.
Status ReadStoredRow(IFFHandle &handle);

// Brings the next stored row into rowBuffer, reading it whole or decoding
// it from the packets. Inline: it runs once a line, between the entry point
// and the callback.
inline Status BringNextRow(IFFHandle &handle) {
    if (handle.compression == IFF_COMPRESS_RLE) {
        return FetchRleRowToDeliver(handle);
    }
    return ReadStoredRow(handle);
}

}  // namespace tgaiff
