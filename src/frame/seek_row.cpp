#include "frame/seek_row.h"

#include "frame/file_io.h"

namespace tgaiff {

Status SeekStoredRow(IFFHandle &handle, int32_t line) {
    // 64 bits: 65535 rows of 262140 bytes lie far beyond 32 bits; SeekFile
    // refuses what the callback's offset cannot hold.
    const int64_t offset = static_cast<int64_t>(handle.dataOffset) +
                           static_cast<int64_t>(line) * static_cast<int64_t>(handle.fileRowBytes);
    if (const Status status = SeekFile(handle, offset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    handle.currentLine = line;
    return Status::kOk;
}

}  // namespace tgaiff
