#include "read/read_line.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/row_position.h"
#include "read/rle_decode.h"
#include "read/unpack_row.h"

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

Status ReadStoredLines(IFFHandle &handle, uint8_t *hostLines, uint32_t count) {
    const int32_t rowBytes = handle.fileRowBytes;
    const auto stride = static_cast<size_t>(handle.lineBytes);
    uint32_t left = count;
    while (left > 0) {
        if (IsPastLastLine(handle)) {
            return Status::kRead;
        }
        // At most the rows the host still wants, the image still has and
        // rowBuffer holds, so their bytes stay within 32 bits.
        const auto rows = static_cast<int32_t>(std::min<int64_t>(
            {int64_t{left}, int64_t{handle.height} - handle.currentLine, int64_t{handle.transferRows}}));
        const int32_t held = handle.rowBytesHeld;
        if (ReturnToTransferOffset(handle, StoredRowOffset(handle, handle.currentLine) + held) !=
            Status::kOk) {
            return Status::kRead;
        }
        const int32_t wanted = rows * rowBytes - held;
        const int32_t read = ReadUpTo(handle, handle.rowBuffer + held, wanted);
        const int32_t whole = read == wanted ? rows : (held + read) / rowBytes;
        const uint8_t *row = handle.rowBuffer;
        for (int32_t i = 0; i < whole; ++i) {
            UnpackRow(handle, row, hostLines);
            row += rowBytes;
            hostLines += stride;
        }
        handle.currentLine += whole;
        left -= static_cast<uint32_t>(whole);
        if (read != wanted) {
            // The rows that arrived whole are delivered; the bytes of the
            // next one move to the front of rowBuffer, where the next read
            // resumes behind them. The file may stand anywhere after a failure.
            const int32_t partial = held + read - whole * rowBytes;
            std::memmove(handle.rowBuffer, row, static_cast<size_t>(partial));
            handle.rowBytesHeld = partial;
            MarkFileMoved(handle);
            return Status::kRead;
        }
        handle.rowBytesHeld = 0;
    }
    return Status::kOk;
}

}  // namespace tgaiff
