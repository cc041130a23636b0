/*
 * Implements file callbacks over byte vectors, so that the plug-in can be run without touching a
 * disk. An open receives a MemoryFile's address as the name and enters it in a table; the slot's
 * index is the number by which the read, write, seek and close callbacks find the file again.
 * Every callback that finds its file first passes through one counting step, which may make it
 * fail on request. The table is shared by all files and has no lock, so calls have to come from
 * one thread.
 */
#include "memory_procs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tgaiff::fuzz {

namespace {

// File numbers index this table; the fuzz targets never keep more open.
constexpr int32_t kMostOpenFiles = 64;
// A write that would make a file larger fails: a host may seek a writing
// handle far out, but the fuzzer's memory is not the plug-in's to spend.
constexpr size_t kLargestFile = size_t{16} << 20;
// Borrowed pointers, null where a slot is free. A close or the file's destructor empties the slot.
std::array<MemoryFile *, kMostOpenFiles> openFiles{};

MemoryFile *FileOf(int32_t number) {
    return number >= 0 && number < kMostOpenFiles ? openFiles[static_cast<size_t>(number)] : nullptr;
}

// Counts the call; true when it is the one the countdown makes fail.
bool TakeCall(MemoryFile &file) {
    // With a countdown of 3 the next two calls go through and the third fails; it then rests at 0
    // and later calls succeed again.
    file.calls += 1;
    if (file.failCountdown > 0) {
        file.failCountdown -= 1;
        return file.failCountdown == 0;
    }
    return false;
}

int32_t IFF_CALL OpenCallback(const void *name, int32_t flags, int32_t /*permission*/) {
    auto &file = *const_cast<MemoryFile *>(static_cast<const MemoryFile *>(name));
    const auto free = std::find(openFiles.begin(), openFiles.end(), nullptr);
    // The call is counted before the other reasons to refuse are looked at. A file that is already
    // open is refused, since it has room for one number and one position.
    if (TakeCall(file) || file.number >= 0 || free == openFiles.end()) {
        return -1;
    }
    if ((flags & IFF_FILE_CREATE) != 0) {
        file.bytes.clear();
    }
    *free = &file;
    file.number = static_cast<int32_t>(free - openFiles.begin());
    file.position = 0;
    return file.number;
}

int32_t IFF_CALL CloseCallback(int32_t number) {
    MemoryFile *file = FileOf(number);
    if (file == nullptr) {
        return -1;
    }
    const bool failed = TakeCall(*file);
    // The slot is freed even when the close reports failure, so the number is dead either way.
    openFiles[static_cast<size_t>(number)] = nullptr;
    file->number = -1;
    return failed ? -1 : 0;
}

int32_t IFF_CALL ReadCallback(int32_t number, void *buffer, int32_t count) {
    MemoryFile *file = FileOf(number);
    if (file == nullptr || TakeCall(*file) || count < 0) {
        return -1;
    }
    // A seek may have left the position behind the end. With 20 bytes and position 50 this gives
    // 20 - 20 = 0, where a plain subtraction would wrap round.
    const size_t available = file->bytes.size() - std::min(file->position, file->bytes.size());
    const size_t moved = std::min(static_cast<size_t>(count), available);
    if (moved > 0) {
        std::memcpy(buffer, file->bytes.data() + file->position, moved);
    }
    file->position += moved;
    file->bytesRead += static_cast<int64_t>(moved);
    return static_cast<int32_t>(moved);
}

int32_t IFF_CALL WriteCallback(int32_t number, const void *buffer, int32_t count) {
    MemoryFile *file = FileOf(number);
    if (file == nullptr || TakeCall(*file) || count < 0) {
        return -1;
    }
    const size_t end = file->position + static_cast<size_t>(count);
    if (end > kLargestFile) {
        return -1;
    }
    if (file->bytes.size() < end) {
        // A write behind the end fills the gap with zeros.
        file->bytes.resize(end, 0);
    }
    if (count > 0) {
        std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(count));
    }
    file->position = end;
    return count;
}

int32_t IFF_CALL SeekCallback(int32_t number, int32_t offset, int32_t origin) {
    MemoryFile *file = FileOf(number);
    if (file == nullptr || TakeCall(*file)) {
        return -1;
    }
    // Stays -1 for any other origin, which is refused below.
    int64_t base = -1;
    if (origin == IFF_SEEK_SET) {
        base = 0;
    } else if (origin == IFF_SEEK_CUR) {
        base = static_cast<int64_t>(file->position);
    }
    // Added in 64 bits so the sum cannot overflow; the upper limit is what the 32-bit result can
    // carry.
    const int64_t target = base + offset;
    if (base < 0 || target < 0 || target > INT32_MAX) {
        return -1;
    }
    file->position = static_cast<size_t>(target);
    return static_cast<int32_t>(target);
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> contents)
    : procs{OpenCallback, CloseCallback, ReadCallback, WriteCallback, SeekCallback},
      bytes(std::move(contents)) {}

MemoryFile::~MemoryFile() {
    // Keeps the table from pointing at a file destroyed while open.
    if (FileOf(number) == this) {
        openFiles[static_cast<size_t>(number)] = nullptr;
    }
}

int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info) {
    return IFFOpen(&file.procs, mode | IFF_OPEN_PROCS, info);
}

}  // namespace tgaiff::fuzz
