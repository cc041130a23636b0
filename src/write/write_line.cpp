#include "write/write_line.h"

#include <algorithm>
#include <cstddef>

#include "write/file_start.h"
#include "write/write_color_map.h"

namespace tgaiff {

namespace {

// Files whose indices reach past their map read differently in every
// reader, so a map shorter than the indices' range must cover every pixel.
[[nodiscard]] bool HoldsIndexBeyondMap(const IFFHandle &handle, const uint8_t *hostLines, uint32_t count) {
    const int32_t entries = handle.mapBytes / kWrittenMapEntryBytes;
    if (handle.write.indicesChecked == 0) {
        return false;
    }
    const auto width = static_cast<size_t>(handle.width);
    const auto stride = static_cast<size_t>(handle.lineBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *line = hostLines + i * stride;
        if (*std::max_element(line, line + width) >= entries) {
            return true;
        }
    }
    return false;
}

}  // namespace

Status CheckAndBeginLineWrite(IFFHandle &handle, const uint8_t *hostLines, uint32_t count) {
    if (HoldsIndexBeyondMap(handle, hostLines, count)) {
        return Status::kParam;
    }
    // A line reports every failure of its callbacks as a failed write, the
    // seeks that bring the file to its rows included.
    if (SettleFileStart(handle) != Status::kOk) {
        return Status::kWrite;
    }
    handle.write.linesBegun = 1;
    return Status::kOk;
}

Status WriteStoredLines(IFFHandle &handle, const uint8_t *hostLines, uint32_t count) {
    const int32_t rowBytes = handle.fileRowBytes;
    const auto stride = static_cast<size_t>(handle.lineBytes);
    uint32_t left = count;
    while (left > 0) {
        // At most what rowBuffer holds, so the bytes stay within 32 bits.
        const auto rows =
            static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(handle.transferRows)));
        uint8_t *row = handle.rowBuffer;
        for (int32_t i = 0; i < rows; ++i) {
            PackRow(handle, hostLines, row);
            hostLines += stride;
            row += rowBytes;
        }
        if (ReturnToTransferOffset(handle, StoredRowOffset(handle, handle.currentLine)) != Status::kOk) {
            return Status::kWrite;
        }
        const int32_t bytes = rows * rowBytes;
        const int32_t written = WriteUpTo(handle, handle.rowBuffer, bytes);
        if (written != bytes) {
            // The rows the callback took whole stay written; the part of the
            // next one is written again with the whole row.
            handle.currentLine += written / rowBytes;
            MarkFileMoved(handle);
            return Status::kWrite;
        }
        handle.currentLine += rows;
        left -= static_cast<uint32_t>(rows);
    }
    return Status::kOk;
}

}  // namespace tgaiff
