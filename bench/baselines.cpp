/*
 * Moves a known number of bytes by memcpy or by plain system calls, as the cost that decoding and
 * encoding are set against. Each file function opens and closes its own descriptor, so opening is
 * part of what a caller times. The read functions other than ReadChunksBackward take the byte
 * count from the size of the caller's vector. The whole-file pair carries on after a short
 * transfer, while the by-row pair hands a lambda to ByRows and gives up at the first transfer that
 * is not complete.
 */
#include "baselines.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tgaiff::bench {

void CopyBytes(uint8_t *to, const uint8_t *from, size_t count) {
    std::memcpy(to, from, count);
}

bool ReadWholeFile(const char *path, std::vector<uint8_t> &into) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = read(fd, into.data() + done, into.size() - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    // close stands first in the condition so that the descriptor is released even when too few
    // bytes arrived.
    return close(fd) == 0 && done == into.size();
}

bool WriteWholeFile(const char *path, const std::vector<uint8_t> &bytes) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return close(fd) == 0 && done == bytes.size();
}

namespace {

constexpr size_t kHeaderBytes = 18;

// The header, then the rest in `rows` parts, each moved by `transfer`.
template <typename Transfer>
bool ByRows(size_t size, int32_t rows, Transfer transfer) {
    // The first test keeps the subtraction below from wrapping round in size_t, the second keeps
    // the division from meeting zero.
    if (size < kHeaderBytes || rows < 1) {
        return false;
    }
    const size_t part = (size - kHeaderBytes) / static_cast<size_t>(rows);
    bool ok = transfer(0, kHeaderBytes);
    for (int32_t row = 0; row < rows && ok; ++row) {
        const size_t at = kHeaderBytes + part * static_cast<size_t>(row);
        // With 118 bytes and 3 rows a part is 33: the transfers start at 18, 51 and 84, and the
        // last takes 34.
        ok = transfer(at, row == rows - 1 ? size - at : part);
    }
    return ok;
}

}  // namespace

bool ReadFileByRows(const char *path, int32_t rows, std::vector<uint8_t> &into) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ByRows(into.size(), rows, [&](size_t at, size_t count) {
        // read has no offset argument, so `at` matches the file position because ByRows moves
        // forward without gaps.
        return read(fd, into.data() + at, count) == static_cast<ssize_t>(count);
    });
    return close(fd) == 0 && ok;
}

bool WriteFileByRows(const char *path, int32_t rows, const std::vector<uint8_t> &bytes) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = ByRows(bytes.size(), rows, [&](size_t at, size_t count) {
        return write(fd, bytes.data() + at, count) == static_cast<ssize_t>(count);
    });
    return close(fd) == 0 && ok;
}

bool ReadChunksBackward(const char *path, int32_t rows, size_t chunk, std::vector<uint8_t> &into) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    into.resize(chunk);
    const off_t size = lseek(fd, 0, SEEK_END);
    bool ok = size > 0;
    for (int32_t row = rows - 1; row >= 0 && ok; --row) {
        // With 1000 bytes and 3 rows the places are 666, 333 and 0. A read that ends early at the
        // end of the file still counts.
        const off_t at = size / rows * row;
        ok = lseek(fd, at, SEEK_SET) == at && read(fd, into.data(), chunk) >= 0;
    }
    return close(fd) == 0 && ok;
}

}  // namespace tgaiff::bench
