#include "read/read_line.h"

#include "frame/row_position.h"
#include "read/rle_decode.h"

namespace tgaiff {

// Packets do not respect rows, so skipped rows are walked packet by packet,
// but neither decoded nor converted.
Status FetchRleRowToDeliver(IFFHandle &handle) {
    while (handle.read.pendingSkip > 0) {
        if (const Status status = SkipRleRow(handle); status != Status::kOk) {
            return status;
        }
        handle.read.pendingSkip -= 1;
        handle.currentLine += 1;
    }
    return FetchRleRow(handle);
}

Status ReadStoredRow(IFFHandle &handle) {
    const int32_t held = handle.rowBytesHeld;
    const int64_t resumeAt = StoredRowOffset(handle, handle.currentLine) + held;
    if (ReturnToTransferOffset(handle, resumeAt) != Status::kOk) {
        return Status::kRead;
    }
    const int32_t wanted = handle.fileRowBytes - held;
    const int32_t read = ReadUpTo(handle, handle.rowBuffer + held, wanted);
    if (read == wanted) {
        handle.rowBytesHeld = 0;
        return Status::kOk;
    }
    // Whatever arrived stays; the file may stand anywhere after a failure.
    handle.rowBytesHeld = held + read;
    MarkFileMoved(handle);
    return Status::kRead;
}

}  // namespace tgaiff
