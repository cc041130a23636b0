// Lines of an image being written: packed into rowBuffer and written as they
// are or as run-length packets.
#pragma once

#include <cstdint>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/row_position.h"
#include "frame/status.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"

namespace tgaiff {

// Before an IFFPutLine call's first line: refuses with kParam, writing
// nothing, a call holding a colour index at or beyond the map's length
// where the host set one below 256; writes a start that a failed control
// left due; then fixes the start for good.
Status CheckAndBeginLineWrite(IFFHandle &handle, const uint8_t *hostLines, uint32_t count);

// The same, inline: once lines have begun, only a shortened map leaves
// anything to do, and each call of the other lines costs a test.
[[nodiscard]] inline Status BeginLineWrite(IFFHandle &handle, const uint8_t *hostLines, uint32_t count) {
    if (handle.write.linesBegun != 0 && handle.write.indicesChecked == 0) {
        return Status::kOk;
    }
    return CheckAndBeginLineWrite(handle, hostLines, count);
}

// Converts the host line at `hostLine` into the next run-length row and
// writes its packets at the write stream's rowsEndOffset. A write that fails
// or comes back short counts no row: the file is marked, and the next
// attempt writes the row again from its start. Inline: it runs once a line,
// between the entry point and the callback.
inline Status WriteNextRleRow(IFFHandle &handle, const uint8_t *hostLine) {
    PackRow(handle, hostLine);
    const int32_t packetBytes = EncodeRleRow(handle, handle.write.packetBuffer);
    if (ReturnToTransferOffset(handle, handle.write.rowsEndOffset) != Status::kOk) {
        return Status::kWrite;
    }
    if (const Status status = WriteExactly(handle, handle.write.packetBuffer, packetBytes);
        status != Status::kOk) {
        MarkFileMoved(handle);
        return status;
    }
    handle.write.rowsEndOffset += packetBytes;
    return Status::kOk;
}

// Converts `count` host lines at `hostLines`, lineBytes apart, into the
// stored rows from currentLine on and writes them, as many as rowBuffer
// holds in one call: the rows lie one after another in the file. A write
// that fails or comes back short counts the rows it wrote whole and no
// other: the file is marked, and the next attempt writes the first row not
// counted from its start.
Status WriteStoredLines(IFFHandle &handle, const uint8_t *hostLines, uint32_t count);

}  // namespace tgaiff
