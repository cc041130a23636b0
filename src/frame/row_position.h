// Where each row transfer begins. Every row is read or written at its own
// offset, never simply wherever the file stands: a failed or short transfer,
// a colour-map request or a failed seek may have moved the file, and they
// mark it so; the next transfer then seeks to its offset first. On the clean
// path nothing is marked and a row costs its one read or write callback.
//
// The offsets: an uncompressed row lies at dataOffset + line x fileRowBytes,
// reading or writing, and a read resumes behind the rowBytesHeld bytes that
// a short read left in rowBuffer; a run-length row being written starts at
// the write stream's rowsEndOffset; a run-length stream being read returns
// to its streamOffset.
#pragma once

#include <cstdint>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// The file offset of stored row `line` of an uncompressed image, in 64
// bits: 65535 rows of 262140 bytes lie far beyond 32 bits, and SeekFile
// refuses what the callback's offset cannot hold.
[[nodiscard]] inline int64_t StoredRowOffset(const IFFHandle &handle, int32_t line) {
    return int64_t{handle.dataOffset} + int64_t{line} * int64_t{handle.fileRowBytes};
}

// Something may have moved the file away from the next transfer's offset.
inline void MarkFileMoved(IFFHandle &handle) {
    handle.fileMoved = 1;
}

// Brings the file to `offset`, where the next transfer begins, when it may
// stand elsewhere. A seek that fails, or lands elsewhere, leaves the mark, so
// the transfer after tries again.
[[nodiscard]] inline Status ReturnToTransferOffset(IFFHandle &handle, int64_t offset) {
    if (handle.fileMoved == 0) {
        return Status::kOk;
    }
    if (const Status status = SeekFile(handle, offset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    handle.fileMoved = 0;
    return Status::kOk;
}

}  // namespace tgaiff
