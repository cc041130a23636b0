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
Status DeliverRleRow(IFFHandle &handle, uint8_t *hostLine) {
    while (handle.read.pendingSkip > 0) {
        if (const Status status = SkipRleRow(handle); status != Status::kOk) {
            return status;
        }
        handle.read.pendingSkip -= 1;
        handle.currentLine += 1;
    }
    bool intoLine = false;
    if (const Status status = FetchRleRow(handle, hostLine, intoLine); status != Status::kOk) {
        return status;
    }
    if (!intoLine) {
        UnpackRow(handle, hostLine);
    }
    return Status::kOk;
}

Status ReadStoredLines(IFFHandle &handle, uint8_t *hostLines, uint32_t count) {
    const int32_t rowBytes = handle.fileRowBytes;
    const auto stride = static_cast<size_t>(handle.lineBytes);
    uint32_t left = count;
    bool cameShort = false;
    while (left > 0) {
        if (IsPastLastLine(handle)) {
            return Status::kRead;
        }
        // Rows held whole, read ahead by an earlier call or this one.
        const int32_t wholeHeld = handle.rowBytesHeld / rowBytes;
        if (wholeHeld > 0) {
            const auto rows = static_cast<int32_t>(std::min<int64_t>(wholeHeld, left));
            const uint8_t *row = handle.rowBuffer + handle.rowBytesHeldAt;
            for (int32_t i = 0; i < rows; ++i) {
                UnpackRow(handle, row, hostLines);
                row += rowBytes;
                hostLines += stride;
            }
            handle.rowBytesHeldAt += rows * rowBytes;
            handle.rowBytesHeld -= rows * rowBytes;
            handle.currentLine += rows;
            left -= static_cast<uint32_t>(rows);
            continue;
        }
        // A read that came short of this call's rows ends it; the next call
        // reads on behind the bytes that arrived.
        if (cameShort) {
            return Status::kRead;
        }
        // In order, as many rows as rowBuffer holds; after a seek only those
        // the host asks for. Never past the image, and always within 32 bits.
        const int64_t rowsSought = handle.readAhead != 0 ? int64_t{handle.transferRows} : int64_t{left};
        const auto rows = static_cast<int32_t>(std::min<int64_t>(
            {rowsSought, int64_t{handle.height} - handle.currentLine, int64_t{handle.transferRows}}));
        // The start of a cut row moves to the front, and the read goes on behind it.
        const int32_t held = handle.rowBytesHeld;
        std::memmove(handle.rowBuffer, handle.rowBuffer + handle.rowBytesHeldAt, static_cast<size_t>(held));
        handle.rowBytesHeldAt = 0;
        if (ReturnToTransferOffset(handle, StoredRowOffset(handle, handle.currentLine) + held) !=
            Status::kOk) {
            return Status::kRead;
        }
        const int32_t wanted = rows * rowBytes - held;
        const int32_t read = ReadUpTo(handle, handle.rowBuffer + held, wanted);
        handle.rowBytesHeld = held + read;
        handle.readAhead = 1;
        if (read != wanted) {
            // The rows that arrived whole are delivered all the same. The
            // file may stand anywhere after a failure.
            MarkFileMoved(handle);
            cameShort = true;
        }
    }
    return Status::kOk;
}

}  // namespace tgaiff
