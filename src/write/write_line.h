// One line of an image being written: packed into rowBuffer and written as
// it is or as run-length packets.
#pragma once

#include <cstdint>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/row_position.h"
#include "frame/status.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"

namespace tgaiff {

// Writes `count` bytes of the next row at `offset`, where the row begins. A
// write that fails or comes back short counts no row: the file is marked, and
// the next attempt writes the row again from its start.
inline Status WriteRowAt(IFFHandle &handle, int64_t offset, const uint8_t *bytes, int32_t count) {
    if (ReturnToTransferOffset(handle, offset) != Status::kOk) {
        return Status::kWrite;
    }
    if (const Status status = WriteExactly(handle, bytes, count); status != Status::kOk) {
        MarkFileMoved(handle);
        return status;
    }
    return Status::kOk;
}

// Converts the host line at `hostLine` into the next stored row and writes
// it. Inline: it runs once a line, between the entry point and the callback.
inline Status WriteNextRow(IFFHandle &handle, const uint8_t *hostLine) {
    PackRow(handle, hostLine);
    if (handle.compression == IFF_COMPRESS_RLE) {
        const int32_t packetBytes = EncodeRleRow(handle, handle.write.packetBuffer);
        const Status status =
            WriteRowAt(handle, handle.write.rowsEndOffset, handle.write.packetBuffer, packetBytes);
        if (status == Status::kOk) {
            handle.write.rowsEndOffset += packetBytes;
        }
        return status;
    }
    return WriteRowAt(handle, StoredRowOffset(handle, handle.currentLine), handle.rowBuffer,
                      handle.fileRowBytes);
}

}  // namespace tgaiff
