#include "files/host_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

int32_t NoteFailure() {
    return NoteFileError(errno);
}

int32_t IFF_CALL OpenForHost(const void *name, int32_t /*flags*/, int32_t /*permission*/) {
    // The record is the host's own, not const: the plug-in only passes it on.
    auto *file = static_cast<HostFile *>(const_cast<void *>(name));
    if (file->descriptor >= 0) {
        file->handedOver = true;
        return file->descriptor;
    }
    const int descriptor = OpenForReading(file->path);
    return descriptor >= 0 ? descriptor : NoteFailure();
}

int32_t IFF_CALL CloseForHost(int32_t file) {
    return CloseDescriptor(file) == 0 ? 0 : NoteFailure();
}

// Short transfers and interruptions are retried until the count, the end of the
// file or an error, so the plug-in sees a short count only at the end of the file.
int32_t IFF_CALL ReadForHost(int32_t file, void *buffer, int32_t count) {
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

// Positions are 64-bit (the table is an IFFFileProcs64), so every row of the
// largest image, 17 GB, is reached.
int64_t IFF_CALL SeekForHost(int32_t file, int64_t offset, int32_t origin) {
    const int64_t position = SeekDescriptor(file, offset, origin == IFF_SEEK_CUR ? SEEK_CUR : SEEK_SET);
    return position >= 0 ? position : NoteFailure();
}

// Written pixels reach the disk before the output replaces anything.
int32_t IFF_CALL SyncAndCloseForHost(int32_t file) {
    const bool synced = SyncDescriptor(file) == 0;
    const int syncError = errno;
    const bool closed = CloseDescriptor(file) == 0;
    if (!synced) {
        errno = syncError;
    }
    return synced && closed ? 0 : NoteFailure();
}

}  // namespace

HostFile HostFileForReading(const char *path) {
    return HostFile{{OpenForHost, CloseForHost, ReadForHost, WriteForHost, SeekForHost}, path, -1, false};
}

HostFile HostFileForWriting(int descriptor) {
    return HostFile{{OpenForHost, SyncAndCloseForHost, ReadForHost, WriteForHost, SeekForHost},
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
