/*
 * Five callbacks act out a file on top of a byte vector. Open takes the name pointer as the
 * MemoryFile itself, gives it a number and enters it in openFiles; the other four look the file up
 * by that number and return -1, with nothing logged, when it is not there. A call that has its
 * file asks TakeFault for a planned fault before it ends in Record, because the log is also what
 * numbers the calls. The lock covers the map alone, so threads sharing one MemoryFile need their
 * own ordering.
 */
#include "memory_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tgaiff::test {

namespace {

// File numbers lead the other callbacks back to their file. Tests on many
// threads open files at once, so the map is locked.
std::mutex filesLock;
std::unordered_map<int32_t, MemoryFile *> openFiles;
std::atomic<int32_t> nextFileNumber{100};

// The lock ends with the lookup, so the returned pointer is good only while the MemoryFile lives.
MemoryFile *FileOf(int32_t fileNumber) {
    std::lock_guard<std::mutex> guard(filesLock);
    auto found = openFiles.find(fileNumber);
    return found == openFiles.end() ? nullptr : found->second;
}

// The fault planned for this call, if any; counts the call.
const Fault *TakeFault(MemoryFile &file, Callback callback) {
    // The call under way is not logged yet, hence the + 1; this must run once per call and before
    // Record. With a fault {Close, 1} and no close logged, seen is 1 and the fault matches; the
    // next close gives 2 and passes it by, though the fault stays in the list.
    int seen = file.CountOf(callback) + 1;
    for (const Fault &fault : file.faults) {
        if (fault.callback == callback && fault.nth == seen) {
            return &fault;
        }
    }
    return nullptr;
}

int32_t Record(MemoryFile &file, FileCall call) {
    file.calls.push_back(call);
    return call.result;
}

int32_t IFF_CALL OpenCallback(const void *name, int32_t flags, int32_t permission) {
    auto &file = *const_cast<MemoryFile *>(static_cast<const MemoryFile *>(name));
    FileCall call{Callback::Open, 0, flags, permission, name, 0};
    // Short has no count to cut here and gives -1 like Fail. Leaving early keeps the contents,
    // nextOpenNumber and the map untouched.
    if (const Fault *fault = TakeFault(file, Callback::Open)) {
        call.result = fault->kind == FaultKind::FixedResult ? fault->value : -1;
        return Record(file, call);
    }
    if ((flags & IFF_FILE_CREATE) != 0) {
        file.bytes.clear();
    }
    file.position = 0;
    // A chosen number serves one open and is then reset; otherwise the atomic counter gives
    // threads different numbers, from 100 up.
    file.fileNumber = file.nextOpenNumber >= 0 ? file.nextOpenNumber : nextFileNumber.fetch_add(1);
    file.nextOpenNumber = -1;
    file.opens += 1;
    {
        std::lock_guard<std::mutex> guard(filesLock);
        openFiles[file.fileNumber] = &file;
    }
    call.result = file.fileNumber;
    return Record(file, call);
}

int32_t IFF_CALL CloseCallback(int32_t fileNumber) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Close, fileNumber, 0, 0, nullptr, 0};
    // Counting and unmapping come before the fault, so a close that reports failure still retires
    // the number and a second close on it gets -1.
    file->closes += 1;
    {
        std::lock_guard<std::mutex> guard(filesLock);
        openFiles.erase(fileNumber);
    }
    if (const Fault *fault = TakeFault(*file, Callback::Close)) {
        call.result = fault->kind == FaultKind::FixedResult ? fault->value : -1;
    }
    return Record(*file, call);
}

// How many of `count` bytes a read or write moves under the planned fault,
// or -1 when the call is to fail or return a fixed result.
int32_t PlannedCount(const Fault *fault, int32_t count, int32_t *result) {
    if (fault == nullptr) {
        return count;
    }
    switch (fault->kind) {
        case FaultKind::Fail:
            *result = -1;
            return -1;
        case FaultKind::FixedResult:
            *result = fault->value;
            return -1;
        case FaultKind::Short:
            // A request for 18 bytes with value 10 moves 10; a value above the request changes
            // nothing.
            return std::min(count, fault->value);
    }
    return count;
}

int32_t IFF_CALL ReadCallback(int32_t fileNumber, void *buffer, int32_t count) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Read, fileNumber, count, 0, nullptr, 0};
    int32_t wanted = PlannedCount(TakeFault(*file, Callback::Read), count, &call.result);
    if (wanted >= 0) {
        // A seek may leave the position past the end, where the difference is negative; the clamp
        // makes that a read of 0 bytes. With 20 bytes, position 18 and 6 wanted, 2 are moved.
        int64_t available = std::max<int64_t>(0, static_cast<int64_t>(file->bytes.size()) - file->position);
        auto moved = static_cast<int32_t>(std::min<int64_t>(wanted, available));
        if (moved > 0) {
            std::memcpy(buffer, file->bytes.data() + file->position, static_cast<size_t>(moved));
        }
        file->position += moved;
        call.result = moved;
    }
    return Record(*file, call);
}

int32_t IFF_CALL WriteCallback(int32_t fileNumber, const void *buffer, int32_t count) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Write, fileNumber, count, 0, nullptr, 0};
    int32_t wanted = PlannedCount(TakeFault(*file, Callback::Write), count, &call.result);
    if (wanted >= 0) {
        // Writing past the end fills the gap with zeros: 10 bytes, position 15 and a write of 4
        // give 19 bytes, with 10 to 14 zero. A write inside the contents overwrites and never
        // shortens them.
        auto end = static_cast<size_t>(file->position + wanted);
        if (file->bytes.size() < end) {
            file->bytes.resize(end, 0);
        }
        if (wanted > 0) {
            std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(wanted));
        }
        file->position += wanted;
        call.result = wanted;
    }
    return Record(*file, call);
}

int32_t IFF_CALL SeekCallback(int32_t fileNumber, int32_t offset, int32_t origin) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Seek, fileNumber, offset, origin, nullptr, -1};
    if (const Fault *fault = TakeFault(*file, Callback::Seek)) {
        call.result = fault->kind == FaultKind::FixedResult ? fault->value : -1;
        return Record(*file, call);
    }
    // An origin other than set or current gives base -1 and so keeps the -1 already in
    // call.result. The sum is taken in 64 bits so that it cannot wrap: from position 100, offset
    // -30 gives 70, while -101 is refused and the position stays.
    int64_t base = origin == IFF_SEEK_SET ? 0 : origin == IFF_SEEK_CUR ? file->position : -1;
    int64_t target = base + offset;
    if (base >= 0 && target >= 0 && target <= INT32_MAX) {
        file->position = target;
        call.result = static_cast<int32_t>(target);
    }
    return Record(*file, call);
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> contents)
    : procs{OpenCallback, CloseCallback, ReadCallback, WriteCallback, SeekCallback},
      bytes(std::move(contents)) {}

MemoryFile::~MemoryFile() {
    std::lock_guard<std::mutex> guard(filesLock);
    // Entries are matched by address, not by fileNumber, since a file opened twice without a close
    // has two entries and remembers only the later number. A callback arriving afterwards finds
    // nothing instead of a dangling pointer.
    for (auto it = openFiles.begin(); it != openFiles.end();) {
        it = it->second == this ? openFiles.erase(it) : std::next(it);
    }
}

std::vector<FileCall> MemoryFile::CallsOf(Callback callback) const {
    std::vector<FileCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [callback](const FileCall &call) { return call.callback == callback; });
    return found;
}

// Calls that failed by a planned fault count too, which keeps TakeFault's numbering in step.
int MemoryFile::CountOf(Callback callback) const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [callback](const FileCall &call) { return call.callback == callback; }));
}

int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info) {
    return IFFOpen(&file.procs, mode | IFF_OPEN_PROCS, info);
}

}  // namespace tgaiff::test
