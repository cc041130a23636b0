// An in-memory file behind an IFFFileProcs table, shared by the tests, the
// fuzz targets and the benchmark. It counts every callback and records each
// with its arguments, can make the Nth call of a callback fail (at once, or
// after moving the file), transfer fewer bytes, claim more than it moved or
// return a chosen result, or make a chosen later call of any kind fail.
// With recording off a callback does no more than a host's own in-memory
// table would, so the benchmark measures the plug-in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::test {

enum class Callback { Open, Close, Read, Write, Seek };
constexpr size_t kCallbackKinds = 5;

struct FileCall {
    Callback callback;
    int32_t file;    // the file number (open: none, 0)
    int32_t first;   // open: flags; read, write: count; seek: offset
    int32_t second;  // open: permission; seek: origin
    const void *name;
    int32_t result;
};

enum class FaultKind {
    Fail,          // return -1 and do nothing
    Short,         // read or write at most `value` bytes
    FixedResult,   // return `value` and do nothing
    Overstate,     // do what was asked, and claim 1 more: a byte more than asked, a seek 1 further
    MoveThenFail,  // do what was asked, then return -1: the file has moved all the same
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
    int32_t fileNumber = -1;      // the number the latest open returned
    int32_t nextOpenNumber = -1;  // when not negative, the number the next open returns
    int opens = 0;
    int closes = 0;
    std::vector<FileCall> calls;  // every call, in order, while `recordCalls` holds
    std::vector<Fault> faults;
    bool recordCalls = true;
    // When above 0, counts calls of every kind down; the call that reaches 0 fails.
    int32_t failCountdown = 0;
    // When set, an open while the file is open fails, as one file on disk
    // opened for writing twice would not be two files.
    bool oneOpenAtATime = false;
    // When set, a seek from the end fails, as a host's callback may refuse it.
    bool refuseSeekEnd = false;
    // A write that would make the file larger fails.
    int64_t largestSize = INT64_MAX;
    int64_t bytesRead = 0;                         // bytes the read callback delivered
    std::array<int, kCallbackKinds> callCounts{};  // calls of each callback, by Callback

    explicit MemoryFile(std::vector<uint8_t> contents = {});
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Calls of one callback, in order (recorded calls only).
    [[nodiscard]] std::vector<FileCall> CallsOf(Callback callback) const;
    // Calls of one callback, recorded or not.
    [[nodiscard]] int CountOf(Callback callback) const { return callCounts[static_cast<size_t>(callback)]; }
    // Calls of every callback, recorded or not.
    [[nodiscard]] int64_t TotalCalls() const;
    [[nodiscard]] bool IsOpen() const { return opens > closes; }
};

static_assert(std::is_standard_layout_v<MemoryFile>, "procs must sit at the file's address");

// Opens `file` through the plug-in with IFF_OPEN_PROCS added to `mode`.
[[nodiscard]] int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info);

}  // namespace tgaiff::test
