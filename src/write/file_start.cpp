/*
 * Computes where the colour map and the pixels of a file being written begin, and writes the bytes
 * before the pixels. The offsets come from headerBytes, so LayOutFileStart must run after a header
 * change and before WriteFileStart, which relies on its mapBytes. RewriteFileStart and
 * SettleFileStart share startPending, which carries an unfinished rewrite over to a later call.
 */
#include "write/file_start.h"

#include "frame/file_io.h"
#include "frame/row_position.h"
#include "frame/tga_format.h"
#include "write/write_color_map.h"

namespace tgaiff {

void LayOutFileStart(IFFHandle &handle) {
    const TgaHeader header = DecodeTgaHeader(handle.headerBytes);
    const int64_t afterId = kTgaHeaderBytes + header.idLength;
    const bool mapped = header.colorMapType != 0;
    // A 10-byte ID field puts the map at 18 + 10 = 28; without a map the pixels start there
    // instead.
    handle.mapOffset = mapped ? afterId : 0;
    handle.mapBytes = mapped ? header.colorMapLength * kWrittenMapEntryBytes : 0;
    handle.dataOffset = afterId + handle.mapBytes;
    handle.write.indicesChecked = mapped && handle.mapBytes < kWrittenMapBytes ? 1 : 0;
    // Rows start only once the start is fixed, so the first goes here.
    handle.write.rowsEndOffset = handle.dataOffset;
}

Status WriteFileStart(IFFHandle &handle) {
    if (const Status status = WriteExactly(handle, handle.headerBytes, kTgaHeaderBytes);
        status != Status::kOk) {
        return status;
    }
    if (const int32_t idBytes = DecodeTgaHeader(handle.headerBytes).idLength; idBytes > 0) {
        if (const Status status = WriteExactly(handle, handle.write.imageId, idBytes);
            status != Status::kOk) {
            return status;
        }
    }
    // Once the palette is in, only the header can change: the ID field and
    // the map's length are fixed by then.
    if (handle.mapBytes > 0 && handle.write.mapWritten == 0) {
        return WriteBlankColorMap(handle, handle.mapBytes);
    }
    // With a palette already in, the file position is now at the map, not at dataOffset.
    return Status::kOk;
}

Status RewriteFileStart(IFFHandle &handle) {
    // Set before the first step that can fail, so each early return leaves the rewrite due.
    handle.write.startPending = 1;
    MarkFileMoved(handle);
    if (const Status status = SeekFile(handle, 0, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    if (const Status status = WriteFileStart(handle); status != Status::kOk) {
        return status;
    }
    handle.write.startPending = 0;
    return Status::kOk;
}

Status SettleFileStart(IFFHandle &handle) {
    return handle.write.startPending != 0 ? RewriteFileStart(handle) : Status::kOk;
}

}  // namespace tgaiff
