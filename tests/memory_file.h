// An in-memory file behind an IFFFileProcs table, for tests. It records every
// callback with its arguments and can make the Nth call of a callback fail,
// transfer fewer bytes, or return a chosen result.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::test {

enum class Callback { Open, Close, Read, Write, Seek };

struct FileCall {
    Callback callback;
    int32_t file;    // the file number (open: none, 0)
    int32_t first;   // open: flags; read, write: count; seek: offset
    int32_t second;  // open: permission; seek: origin
    const void *name;
    int32_t result;
};

enum class FaultKind {
    Fail,         // return -1 and do nothing
    Short,        // read or write at most `value` bytes
    FixedResult,  // return `value` and do nothing
};

struct Fault {
    Callback callback;
    int nth;  // 1 = the first call of that callback
    FaultKind kind = FaultKind::Fail;
    int32_t value = 0;
};

struct MemoryFile {
    // First member: IFFOpen hands this table's address to the open callback
    // as the name, and that address leads back to the file.
    IFFFileProcs procs;
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int32_t fileNumber = -1;
    int32_t nextOpenNumber = -1;  // when not negative, the number the next open returns
    int opens = 0;
    int closes = 0;
    std::vector<FileCall> calls;
    std::vector<Fault> faults;

    explicit MemoryFile(std::vector<uint8_t> contents = {});
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Calls of one callback, in order.
    [[nodiscard]] std::vector<FileCall> CallsOf(Callback callback) const;
    [[nodiscard]] int CountOf(Callback callback) const;
    [[nodiscard]] bool IsOpen() const { return opens > closes; }
};

static_assert(std::is_standard_layout_v<MemoryFile>, "procs must sit at the file's address");

// Opens `file` through the plug-in with IFF_OPEN_PROCS added to `mode`.
[[nodiscard]] int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info);

}  // namespace tgaiff::test
