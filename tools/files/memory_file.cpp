#include "files/memory_file.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "files/host_file.h"

namespace tgaiff::tool {

namespace {

static_assert(std::is_standard_layout_v<MemoryFile>, "the open callback finds the record from its table");

// The callbacks other than open see only a file number, which indexes this
// table. A thread opens one or two images at a time, and info and check may
// read standard input on any of their threads, so each thread has its own.
constexpr int32_t kSlots = 4;
thread_local MemoryFile *openFiles[kSlots] = {};

[[nodiscard]] MemoryFile *FileOf(int32_t file) {
    return file >= 0 && file < kSlots ? openFiles[file] : nullptr;
}

int32_t IFF_CALL OpenMemory(const void *name, int32_t /*flags*/, int32_t /*permission*/) {
    // The record is the host's own, not const: the plug-in only passes it on.
    auto *memory = static_cast<MemoryFile *>(const_cast<void *>(name));
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (openFiles[slot] == nullptr) {
            openFiles[slot] = memory;
            memory->position = 0;
            if (memory->target != nullptr) {
                memory->target->clear();
            }
            return slot;
        }
    }
    return NoteFileError(EMFILE);
}

int32_t IFF_CALL CloseMemory(int32_t file) {
    if (FileOf(file) == nullptr) {
        return NoteFileError(EBADF);
    }
    openFiles[file] = nullptr;
    return 0;
}

int32_t IFF_CALL ReadMemory(int32_t file, void *buffer, int32_t count) {
    MemoryFile *memory = FileOf(file);
    if (memory == nullptr || memory->source == nullptr || count < 0) {
        return NoteFileError(memory == nullptr || memory->source == nullptr ? EBADF : EINVAL);
    }
    const auto size = static_cast<int64_t>(memory->source->size());
    const int64_t left = memory->position < size ? size - memory->position : 0;
    const int32_t got = static_cast<int32_t>(left < count ? left : count);
    if (got > 0) {
        std::memcpy(buffer, memory->source->data() + memory->position, static_cast<size_t>(got));
        memory->position += got;
    }
    return got;
}

int32_t IFF_CALL WriteMemory(int32_t file, const void *buffer, int32_t count) {
    MemoryFile *memory = FileOf(file);
    if (memory == nullptr || memory->target == nullptr || count < 0) {
        return NoteFileError(memory == nullptr || memory->target == nullptr ? EBADF : EINVAL);
    }
    std::vector<uint8_t> &bytes = *memory->target;
    // A seek can go beyond what this process can hold (4 GiB in a 32-bit one).
    const uint64_t reach = static_cast<uint64_t>(memory->position) + static_cast<uint64_t>(count);
    if (reach > bytes.max_size()) {
        return NoteFileError(ENOMEM);
    }
    const auto end = static_cast<size_t>(reach);
    try {
        // Bytes skipped by a seek past the end read as zero, as in a file.
        if (end > bytes.size()) {
            bytes.resize(end);
        }
    } catch (const std::bad_alloc &) {
        return NoteFileError(ENOMEM);
    }
    if (count > 0) {
        std::memcpy(bytes.data() + memory->position, buffer, static_cast<size_t>(count));
    }
    memory->position += count;
    return count;
}

int64_t IFF_CALL SeekMemory(int32_t file, int64_t offset, int32_t origin) {
    MemoryFile *memory = FileOf(file);
    if (memory == nullptr) {
        return NoteFileError(EBADF);
    }
    // The plug-in seeks from the end only to find a TGA 2.0 footer.
    const auto size =
        static_cast<int64_t>(memory->source != nullptr ? memory->source->size() : memory->target->size());
    const int64_t base = origin == IFF_SEEK_CUR ? memory->position : origin == IFF_SEEK_END ? size : 0;
    // Neither before the start nor beyond what a position can hold.
    if (offset < -base || offset > std::numeric_limits<int64_t>::max() - base) {
        return NoteFileError(EINVAL);
    }
    memory->position = base + offset;
    return memory->position;
}

}  // namespace

MemoryFile MemoryFileForReading(const std::vector<uint8_t> &bytes) {
    return MemoryFile{{OpenMemory, CloseMemory, ReadMemory, WriteMemory, SeekMemory}, &bytes, nullptr, 0};
}

MemoryFile MemoryFileForWriting(std::vector<uint8_t> &bytes) {
    return MemoryFile{{OpenMemory, CloseMemory, ReadMemory, WriteMemory, SeekMemory}, nullptr, &bytes, 0};
}

}  // namespace tgaiff::tool
