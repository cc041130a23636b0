// Default file callbacks on POSIX systems, with the results the plug-in
// relies on: a negative file number or -1 for failure, and 64-bit positions.
// The library is built with 64-bit file offsets (_FILE_OFFSET_BITS=64), so
// that a 32-bit build opens and seeks files beyond 2 GiB too.
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/default_file_procs.h"

namespace tgaiff {

namespace {

static_assert(sizeof(off_t) == sizeof(int64_t), "file offsets of 64 bits, also in a 32-bit build");

int32_t IFF_CALL OpenFile(const void *name, int32_t flags, int32_t permission) {
    // Only these two bits are honoured; truncate and binary come with create
    // or mean nothing here.
    int osFlags = (flags & IFF_FILE_READWRITE) != 0 ? O_RDWR : O_RDONLY;
    if ((flags & IFF_FILE_CREATE) != 0) {
        osFlags |= O_CREAT | O_TRUNC;
    }
    osFlags |= O_CLOEXEC;
    int fd;
    do {
        fd = open(static_cast<const char *>(name), osFlags, static_cast<mode_t>(permission));
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

int32_t IFF_CALL CloseFile(int32_t file) {
    return close(file) == 0 ? 0 : -1;
}

// Moves up to `count` bytes with `transfer` until all are moved, the file
// ends or an error stops it. A partial transfer is reported as its length.
template <typename Buffer, typename Transfer>
int32_t TransferAll(int32_t file, Buffer buffer, int32_t count, Transfer transfer) {
    if (count < 0) {
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        ssize_t moved = transfer(file, buffer + done, static_cast<size_t>(count - done));
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            return done > 0 ? done : -1;
        }
        if (moved == 0) {
            break;
        }
        done += static_cast<int32_t>(moved);
    }
    return done;
}

int32_t IFF_CALL ReadFile(int32_t file, void *buffer, int32_t count) {
    return TransferAll(file, static_cast<char *>(buffer), count,
                       [](int fd, char *at, size_t n) { return read(fd, at, n); });
}

int32_t IFF_CALL WriteFile(int32_t file, const void *buffer, int32_t count) {
    return TransferAll(file, static_cast<const char *>(buffer), count,
                       [](int fd, const char *at, size_t n) { return write(fd, at, n); });
}

int64_t IFF_CALL SeekFile(int32_t file, int64_t offset, int32_t origin) {
    int whence;
    if (origin == IFF_SEEK_SET) {
        whence = SEEK_SET;
    } else if (origin == IFF_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (origin == IFF_SEEK_END) {
        whence = SEEK_END;
    } else {
        return -1;
    }
    // A position before the start fails and leaves the file where it was.
    const off_t reached = lseek(file, static_cast<off_t>(offset), whence);
    return reached < 0 ? -1 : static_cast<int64_t>(reached);
}

}  // namespace

IFFFileProcs64 DefaultFileProcs() {
    return IFFFileProcs64{OpenFile, CloseFile, ReadFile, WriteFile, SeekFile};
}

}  // namespace tgaiff
