#include "frame/file_io.h"

#include <cstdint>

#include "frame/row_position.h"

namespace tgaiff {

Status OpenFile(IFFHandle &handle, const void *name, int32_t flags) {
    handle.file = handle.procs.open(name, flags, IFF_FILE_PERMISSION);
    return handle.file < 0 ? Status::kOpen : Status::kOk;
}

Status CloseFile(IFFHandle &handle) {
    if (handle.file < 0) {
        return Status::kOk;
    }
    const int32_t closed = handle.procs.close(handle.file);
    handle.file = -1;
    return closed == 0 ? Status::kOk : Status::kClose;
}

Status ReadExactly(IFFHandle &handle, void *into, int32_t count) {
    int32_t read = handle.procs.read(handle.file, into, count);
    return read == count ? Status::kOk : Status::kRead;
}

int32_t ReadUpTo(IFFHandle &handle, void *into, int32_t count) {
    int32_t read = handle.procs.read(handle.file, into, count);
    // A result outside 0 to count is a failed read, whatever it claims, and
    // says nothing of where the file stands: the next transfer seeks to its
    // offset first. A result within it moved the file by that much.
    if (read < 0 || read > count) {
        MarkFileMoved(handle);
        return 0;
    }
    return read;
}

Status WriteExactly(IFFHandle &handle, const void *from, int32_t count) {
    int32_t written = handle.procs.write(handle.file, from, count);
    return written == count ? Status::kOk : Status::kWrite;
}

int32_t WriteUpTo(IFFHandle &handle, const void *from, int32_t count) {
    int32_t written = handle.procs.write(handle.file, from, count);
    // As for reads: a result outside 0 to count is a failed write.
    if (written < 0 || written > count) {
        MarkFileMoved(handle);
        return 0;
    }
    return written;
}

Status SeekFile(IFFHandle &handle, int64_t offset, int32_t origin) {
    const FileProcs &procs = handle.procs;
    const int64_t farthest = FarthestSeekOffset(procs);
    if (offset < -farthest - 1 || offset > farthest) {
        return Status::kSeek;
    }
    const int64_t reached = procs.seek64 != nullptr
                                ? procs.seek64(handle.file, offset, origin)
                                : procs.seek32(handle.file, static_cast<int32_t>(offset), origin);
    // A seek from the start that lands anywhere but where it was sent is as
    // bad as a failed one: the next transfer would go to the wrong place.
    if (reached < 0 || (origin == IFF_SEEK_SET && reached != offset)) {
        return Status::kSeek;
    }
    return Status::kOk;
}

int64_t SeekFileEnd(IFFHandle &handle) {
    const FileProcs &procs = handle.procs;
    const int64_t reached = procs.seek64 != nullptr ? procs.seek64(handle.file, 0, IFF_SEEK_END)
                                                    : procs.seek32(handle.file, 0, IFF_SEEK_END);
    return reached < 0 ? -1 : reached;
}

}  // namespace tgaiff
