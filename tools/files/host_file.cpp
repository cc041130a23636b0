#include "files/host_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

#if defined(_WIN32)
constexpr int kReadFlags = _O_RDONLY | _O_BINARY;
int CloseDescriptor(int descriptor) {
    return _close(descriptor);
}
int64_t ReadSome(int descriptor, uint8_t *buffer, int32_t count) {
    return _read(descriptor, buffer, static_cast<unsigned>(count));
}
int64_t WriteSome(int descriptor, const uint8_t *buffer, int32_t count) {
    return _write(descriptor, buffer, static_cast<unsigned>(count));
}
int64_t SeekDescriptor(int descriptor, int64_t offset, int origin) {
    return _lseeki64(descriptor, offset, origin);
}
int SyncDescriptor(int descriptor) {
    return _commit(descriptor);
}
int OpenForReading(const char *path) {
    return _open(path, kReadFlags);
}
#else
// Never becomes the controlling terminal, never leaks into a child.
constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
int CloseDescriptor(int descriptor) {
    return close(descriptor);
}
int64_t ReadSome(int descriptor, uint8_t *buffer, int32_t count) {
    return read(descriptor, buffer, static_cast<size_t>(count));
}
int64_t WriteSome(int descriptor, const uint8_t *buffer, int32_t count) {
    return write(descriptor, buffer, static_cast<size_t>(count));
}
int64_t SeekDescriptor(int descriptor, int64_t offset, int origin) {
    return lseek(descriptor, static_cast<off_t>(offset), origin);
}
int SyncDescriptor(int descriptor) {
    return fsync(descriptor);
}
int OpenForReading(const char *path) {
    return open(path, kReadFlags);
}
#endif

static_assert(std::is_standard_layout_v<HostFile>, "the open callback finds the record from its table");

// Each thread uses one handle at a time, so one slot a thread serves.
thread_local int lastFileError = 0;

// The plug-in writes a row or a few packets a call; a system call for each
// would cost more than converting the row, so an output's bytes gather here
// and go out in large writes. A thread writes one output at a time.
constexpr uint32_t kPendingBytes = 64 * 1024;
struct PendingWrites {
    int32_t file = -1;  // the output being written, or -1
    uint32_t count = 0;
    uint8_t bytes[kPendingBytes];
};
thread_local PendingWrites pending;

// Likewise the plug-in reads a run-length image a few rows at a time; the
// file it reads is read ahead in large blocks. A thread reads one file at a
// time; another opened meanwhile is read as asked.
constexpr uint32_t kAheadBytes = 64 * 1024;
struct ReadAhead {
    int32_t file = -1;  // the file read ahead, or -1
    uint32_t at = 0;    // the next byte of `bytes` to hand out
    uint32_t count = 0;
    uint8_t bytes[kAheadBytes];
};
thread_local ReadAhead ahead;

int32_t NoteFailure() {
    return NoteFileError(errno);
}

int32_t IFF_CALL OpenForHost(const void *name, int32_t /*flags*/, int32_t /*permission*/) {
    // The record is the host's own, not const: the plug-in only passes it on.
    auto *file = static_cast<HostFile *>(const_cast<void *>(name));
    if (file->descriptor >= 0) {
        file->handedOver = true;
        pending.file = file->descriptor;
        pending.count = 0;
        return file->descriptor;
    }
    const int descriptor = OpenForReading(file->path);
    if (descriptor < 0) {
        return NoteFailure();
    }
    if (ahead.file < 0) {
        ahead.file = descriptor;
        ahead.at = ahead.count = 0;
    }
    return descriptor;
}

int32_t IFF_CALL CloseForHost(int32_t file) {
    if (file == ahead.file) {
        ahead.file = -1;
    }
    return CloseDescriptor(file) == 0 ? 0 : NoteFailure();
}

[[nodiscard]] bool WritePending();

// Short transfers and interruptions are retried until the count, the end of the
// file or an error, so the plug-in sees a short count only at the end of the file.
int32_t ReadThrough(int32_t file, void *buffer, int32_t count) {
    auto *bytes = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int64_t got = ReadSome(file, bytes + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return NoteFailure();
        }
        if (got == 0) {
            break;
        }
        done += static_cast<int32_t>(got);
    }
    return done;
}

int32_t IFF_CALL ReadForHost(int32_t file, void *buffer, int32_t count) {
    if (file == pending.file && pending.count != 0 && !WritePending()) {
        return NoteFailure();
    }
    if (file != ahead.file || count < 0) {
        return ReadThrough(file, buffer, count);
    }
    auto *bytes = static_cast<uint8_t *>(buffer);
    const auto wanted = static_cast<uint32_t>(count);
    uint32_t done = 0;
    while (done < wanted) {
        if (ahead.at == ahead.count) {
            // A large request goes straight into the caller's buffer.
            if (wanted - done >= kAheadBytes) {
                const int32_t got = ReadThrough(file, bytes + done, static_cast<int32_t>(wanted - done));
                return got < 0 ? got : static_cast<int32_t>(done) + got;
            }
            const int32_t got = ReadThrough(file, ahead.bytes, static_cast<int32_t>(kAheadBytes));
            if (got < 0) {
                return got;
            }
            ahead.at = 0;
            ahead.count = static_cast<uint32_t>(got);
            if (got == 0) {
                break;
            }
        }
        const uint32_t step = std::min(wanted - done, ahead.count - ahead.at);
        std::memcpy(bytes + done, ahead.bytes + ahead.at, step);
        ahead.at += step;
        done += step;
    }
    return static_cast<int32_t>(done);
}

int32_t IFF_CALL WriteForHost(int32_t file, const void *buffer, int32_t count) {
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int64_t put = WriteSome(file, bytes + done, count - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put < 0 ? NoteFailure() : done;
        }
        done += static_cast<int32_t>(put);
    }
    return done;
}

// Hands the gathered bytes to the system; false (errno set) when not all went.
bool WritePending() {
    const auto count = static_cast<int32_t>(pending.count);
    pending.count = 0;
    const int32_t put = WriteForHost(pending.file, pending.bytes, count);
    if (put == count) {
        return true;
    }
    if (put >= 0) {
        errno = ENOSPC;
    }
    return false;
}

// A failed write of gathered bytes fails the call that sent them on: the
// plug-in then reports the output as not written, whichever row it was on.
int32_t IFF_CALL WriteGathering(int32_t file, const void *buffer, int32_t count) {
    if (file != pending.file || count < 0) {
        return WriteForHost(file, buffer, count);
    }
    const auto size = static_cast<uint32_t>(count);
    if (pending.count + size > kPendingBytes && pending.count != 0 && !WritePending()) {
        return NoteFailure();
    }
    if (size >= kPendingBytes) {
        return WriteForHost(file, buffer, count);
    }
    std::memcpy(pending.bytes + pending.count, buffer, size);
    pending.count += size;
    return count;
}

// The plug-in seeks from the end only to find a TGA 2.0 footer.
[[nodiscard]] int SystemOrigin(int32_t origin) {
    return origin == IFF_SEEK_CUR ? SEEK_CUR : origin == IFF_SEEK_END ? SEEK_END : SEEK_SET;
}

// Positions are 64-bit (the table is an IFFFileProcs64), so every row of the
// largest image, 17 GB, is reached.
int64_t IFF_CALL SeekForHost(int32_t file, int64_t offset, int32_t origin) {
    if (file == pending.file && pending.count != 0 && !WritePending()) {
        return NoteFailure();
    }
    int64_t distance = offset;
    if (file == ahead.file) {
        // The file stands past the bytes read ahead and not yet handed out.
        if (origin == IFF_SEEK_CUR) {
            distance -= ahead.count - ahead.at;
        }
        ahead.at = ahead.count = 0;
    }
    const int64_t position = SeekDescriptor(file, distance, SystemOrigin(origin));
    return position >= 0 ? position : NoteFailure();
}

// The gathered bytes go out before the file is closed; `sync`: and reach the disk.
int32_t FinishAndClose(int32_t file, bool sync) {
    const bool written = file != pending.file || pending.count == 0 || WritePending();
    if (file == pending.file) {
        pending.file = -1;
    }
    const bool synced = written && (!sync || SyncDescriptor(file) == 0);
    const int syncError = errno;
    const bool closed = CloseDescriptor(file) == 0;
    if (!synced) {
        errno = syncError;
    }
    return synced && closed ? 0 : NoteFailure();
}

// Written pixels reach the disk before the output replaces anything.
int32_t IFF_CALL SyncAndCloseForHost(int32_t file) {
    return FinishAndClose(file, true);
}

// For an output whose sync is left to whoever renames it into place.
int32_t IFF_CALL FinishForHost(int32_t file) {
    return FinishAndClose(file, false);
}

}  // namespace

HostFile HostFileForReading(const char *path) {
    return HostFile{{OpenForHost, CloseForHost, ReadForHost, WriteForHost, SeekForHost}, path, -1, false};
}

HostFile HostFileForWriting(int descriptor, bool sync) {
    return HostFile{
        {OpenForHost, sync ? SyncAndCloseForHost : FinishForHost, ReadForHost, WriteGathering, SeekForHost},
        nullptr,
        descriptor,
        false};
}

int32_t NoteFileError(int error) {
    lastFileError = error;
    return -1;
}

int TakeFileError() {
    const int error = lastFileError;
    lastFileError = 0;
    return error;
}

}  // namespace tgaiff::tool
