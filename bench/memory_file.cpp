/*
 * Serves the callbacks of an IFFFileProcs table from a byte vector, so that a read or write costs
 * little more than a memcpy. Open stores the file in one namespace-wide pointer; the other
 * callbacks work through it and ignore the handle they get, so they must run between Open and
 * Close. `size` is the logical length, while `bytes` may be longer and holds spare room.
 */
#include "memory_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tgaiff::bench {

namespace {

MemoryFile *openFile = nullptr;

int32_t IFF_CALL Open(const void *name, int32_t flags, int32_t /*permission*/) {
    openFile = static_cast<MemoryFile *>(const_cast<void *>(name));
    // Creating resets the length but leaves the vector's room, so writing the same file again need
    // not allocate.
    if ((flags & IFF_FILE_CREATE) != 0) {
        openFile->size = 0;
    }
    openFile->position = 0;
    return 1;
}

int32_t IFF_CALL Close(int32_t /*file*/) {
    openFile = nullptr;
    return 0;
}

int32_t IFF_CALL Read(int32_t /*file*/, void *buffer, int32_t count) {
    MemoryFile &file = *openFile;
    // The inner min keeps the unsigned subtraction from wrapping after a seek past the end: size
    // 10 and position 12 give 0 bytes, position 8 and count 5 give 2.
    const size_t moved = std::min(static_cast<size_t>(count), file.size - std::min(file.size, file.position));
    std::memcpy(buffer, file.bytes.data() + file.position, moved);
    file.position += moved;
    return static_cast<int32_t>(moved);
}

int32_t IFF_CALL Write(int32_t /*file*/, const void *buffer, int32_t count) {
    MemoryFile &file = *openFile;
    const size_t end = file.position + static_cast<size_t>(count);
    if (end > file.bytes.size()) {
        file.bytes.resize(end);
    }
    std::memcpy(file.bytes.data() + file.position, buffer, static_cast<size_t>(count));
    file.position = end;
    // Overwriting earlier bytes must not shorten the file, so the length only grows here.
    file.size = std::max(file.size, end);
    return count;
}

int32_t IFF_CALL Seek(int32_t /*file*/, int32_t offset, int32_t origin) {
    MemoryFile &file = *openFile;
    // An origin other than IFF_SEEK_CUR counts from the start. The sum is taken in 64 bits so that
    // it cannot overflow before the range check.
    const int64_t target = (origin == IFF_SEEK_CUR ? static_cast<int64_t>(file.position) : 0) + offset;
    if (target < 0 || target > INT32_MAX) {
        return -1;
    }
    file.position = static_cast<size_t>(target);
    return static_cast<int32_t>(target);
}

}  // namespace

MemoryFile::MemoryFile() : procs{Open, Close, Read, Write, Seek} {}

MemoryFile::MemoryFile(const std::vector<uint8_t> &contents, size_t capacity) : MemoryFile() {
    bytes = contents;
    bytes.resize(std::max(capacity, contents.size()));
    size = contents.size();
}

std::vector<uint8_t> MemoryFile::Contents() const {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
}

}  // namespace tgaiff::bench
