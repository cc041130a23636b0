// In-memory files behind an IFFFileProcs table, for the fuzz targets: one
// thread, a few files open at once, the work the callbacks did counted, and a
// countdown that makes a chosen later call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::fuzz {

struct MemoryFile {
    // First member: IFFOpen hands this table's address to the open callback
    // as the name, and that address leads back to the file.
    IFFFileProcs procs;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int32_t number = -1;  // the open file's number; -1 while it is closed
    // When above 0, counts callback calls down; the call that reaches 0 fails.
    int32_t failCountdown = 0;
    int64_t bytesRead = 0;  // bytes the read callback delivered
    int64_t calls = 0;      // callback calls of every kind

    explicit MemoryFile(std::vector<uint8_t> contents = {});
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
};

// Opens `file` through the plug-in with IFF_OPEN_PROCS added to `mode`.
[[nodiscard]] int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info);

}  // namespace tgaiff::fuzz
