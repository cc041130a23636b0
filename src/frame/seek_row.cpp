#include "frame/seek_row.h"

#include "frame/row_position.h"

namespace tgaiff {

Status SeekStoredRow(IFFHandle &handle, int32_t line) {
    if (const Status status = SeekFile(handle, StoredRowOffset(handle, line), IFF_SEEK_SET);
        status != Status::kOk) {
        // The file may have moved all the same: the next transfer finds its
        // row again.
        MarkFileMoved(handle);
        return status;
    }
    handle.currentLine = line;
    handle.fileMoved = 0;
    handle.rowBytesHeld = 0;
    handle.rowBytesHeldAt = 0;
    // A host that seeks may go on anywhere: the next read takes only the
    // rows its call asks for, not rows ahead it may never want.
    handle.readAhead = 0;
    return Status::kOk;
}

}  // namespace tgaiff
