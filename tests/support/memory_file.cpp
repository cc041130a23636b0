#include "memory_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace tgaiff::test {

namespace {

// File numbers lead the other callbacks back to their file: a number's low
// bits name a slot of this table, the slot holds the file and the number it
// was opened under. Threads open files at once, so slots are taken by
// compare-and-swap; finding a file costs two loads, no lock, as a host's own
// table would. The tests keep at most a few hundred file numbers open.
constexpr uint32_t kSlots = 1024;
static_assert((kSlots & (kSlots - 1)) == 0, "numbers pick their slot by their low bits");

struct Slot {
    std::atomic<MemoryFile *> file{nullptr};
    std::atomic<int32_t> number{-1};
};

std::array<Slot, kSlots> slots;
// Counts opens, to give a slot a new number each time it is taken.
std::atomic<uint32_t> opensEver{0};

MemoryFile *FileOf(int32_t number) {
    if (number < 0) {
        return nullptr;
    }
    const Slot &slot = slots[static_cast<uint32_t>(number) & (kSlots - 1)];
    MemoryFile *file = slot.file.load(std::memory_order_acquire);
    return slot.number.load(std::memory_order_acquire) == number ? file : nullptr;
}

bool TakeSlot(MemoryFile &file, uint32_t index, int32_t number) {
    MemoryFile *empty = nullptr;
    if (!slots[index].file.compare_exchange_strong(empty, &file, std::memory_order_acq_rel)) {
        return false;
    }
    slots[index].number.store(number, std::memory_order_release);
    return true;
}

// Gives `file` a slot and returns its number, or -1 when no slot is free
// (or the number asked for is taken).
int32_t Register(MemoryFile &file) {
    if (file.nextOpenNumber >= 0) {
        const int32_t number = file.nextOpenNumber;
        return TakeSlot(file, static_cast<uint32_t>(number) & (kSlots - 1), number) ? number : -1;
    }
    const uint32_t open = opensEver.fetch_add(1, std::memory_order_relaxed);
    for (uint32_t i = 0; i < kSlots; ++i) {
        const uint32_t index = (open + i) & (kSlots - 1);
        // Above the slot bits, the count of opens: a number comes back only
        // after 2^21 opens, and stays positive.
        const auto number = static_cast<int32_t>(((open + 1) * kSlots + index) & INT32_MAX);
        if (TakeSlot(file, index, number)) {
            return number;
        }
    }
    return -1;
}

void Unregister(int32_t number) {
    Slot &slot = slots[static_cast<uint32_t>(number) & (kSlots - 1)];
    slot.number.store(-1, std::memory_order_release);
    slot.file.store(nullptr, std::memory_order_release);
}

// Counts the call and returns the fault planned for it, if any; a countdown
// that reaches this call makes it fail.
const Fault *TakeFault(MemoryFile &file, Callback callback) {
    static const Fault kCountedDown{Callback::Open, 0};
    const int seen = ++file.callCounts[static_cast<size_t>(callback)];
    if (file.failCountdown > 0) {
        file.failCountdown -= 1;
        if (file.failCountdown == 0) {
            return &kCountedDown;
        }
    }
    for (const Fault &fault : file.faults) {
        if (fault.callback == callback && fault.nth == seen) {
            return &fault;
        }
    }
    return nullptr;
}

int32_t Record(MemoryFile &file, const FileCall &call) {
    if (file.recordCalls) {
        file.calls.push_back(call);
    }
    return call.result;
}

// What a fault that moves no bytes makes a callback return.
int32_t FaultResult(const Fault &fault) {
    return fault.kind == FaultKind::FixedResult ? fault.value : -1;
}

int32_t IFF_CALL OpenCallback(const void *name, int32_t flags, int32_t permission) {
    auto &file = *const_cast<MemoryFile *>(static_cast<const MemoryFile *>(name));
    FileCall call{Callback::Open, 0, flags, permission, name, -1};
    if (const Fault *fault = TakeFault(file, Callback::Open)) {
        call.result = FaultResult(*fault);
        return Record(file, call);
    }
    if (file.oneOpenAtATime && file.IsOpen()) {
        return Record(file, call);
    }
    const int32_t number = Register(file);
    if (number < 0) {
        return Record(file, call);
    }
    if ((flags & IFF_FILE_CREATE) != 0) {
        file.bytes.clear();
    }
    file.position = 0;
    file.fileNumber = number;
    file.nextOpenNumber = -1;
    file.opens += 1;
    call.result = number;
    return Record(file, call);
}

int32_t IFF_CALL CloseCallback(int32_t fileNumber) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Close, fileNumber, 0, 0, nullptr, 0};
    file->closes += 1;
    Unregister(fileNumber);
    // A close that fails has still closed the file.
    if (const Fault *fault = TakeFault(*file, Callback::Close)) {
        call.result = FaultResult(*fault);
    }
    return Record(*file, call);
}

// How many of `count` bytes a read or write moves under a planned fault, or
// -1 with `*result` set when it moves none.
int32_t FaultedCount(const Fault &fault, int32_t count, int32_t *result) {
    if (count < 0) {
        return -1;
    }
    switch (fault.kind) {
        case FaultKind::Fail:
        case FaultKind::FixedResult:
            *result = FaultResult(fault);
            return -1;
        case FaultKind::Short:
            return std::clamp(fault.value, 0, count);
        case FaultKind::Overstate:
        case FaultKind::MoveThenFail:
            return count;
    }
    return count;
}

// The result a call reports for `moved` bytes or a position reached.
int32_t Reported(const Fault *fault, int32_t moved) {
    if (fault != nullptr && fault->kind == FaultKind::MoveThenFail) {
        return -1;
    }
    if (fault == nullptr || fault->kind != FaultKind::Overstate) {
        return moved;
    }
    return moved < INT32_MAX ? moved + 1 : moved - 1;
}

// True when a call can skip the fault and record keeping: the benchmark's
// files, whose callbacks must cost no more than a host's own table.
bool Plain(const MemoryFile &file) {
    return !file.recordCalls && file.failCountdown == 0 && file.faults.empty();
}

// Copies up to `wanted` bytes from the file's position to `buffer`; returns
// how many it copied. Inlined into both paths of the read callback, which
// would otherwise pay a call more than a host's own table.
[[gnu::always_inline]] inline int32_t MoveOut(MemoryFile &file, void *buffer, int32_t wanted) {
    const size_t size = file.bytes.size();
    const auto at = static_cast<size_t>(file.position);
    const size_t moved = std::min(static_cast<size_t>(wanted), size - std::min(size, at));
    if (moved > 0) {
        std::memcpy(buffer, file.bytes.data() + at, moved);
    }
    file.position += static_cast<int64_t>(moved);
    file.bytesRead += static_cast<int64_t>(moved);
    return static_cast<int32_t>(moved);
}

// A read with its fault planned and its call kept; apart from the callback,
// so that the plain path saves no registers for it.
[[gnu::noinline]] int32_t KeptRead(MemoryFile &file, int32_t fileNumber, void *buffer, int32_t count) {
    int32_t result = -1;
    const Fault *fault = TakeFault(file, Callback::Read);
    const int32_t wanted = fault == nullptr ? count : FaultedCount(*fault, count, &result);
    if (wanted >= 0) {
        result = Reported(fault, MoveOut(file, buffer, wanted));
    }
    return Record(file, FileCall{Callback::Read, fileNumber, count, 0, nullptr, result});
}

int32_t IFF_CALL ReadCallback(int32_t fileNumber, void *buffer, int32_t count) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    if (!Plain(*file) || count < 0) {
        return KeptRead(*file, fileNumber, buffer, count);
    }
    file->callCounts[static_cast<size_t>(Callback::Read)] += 1;
    return MoveOut(*file, buffer, count);
}

// Puts `count` bytes at the file's position. Bytes past the end are
// appended rather than cleared first and overwritten, so that writing into
// room reserved beforehand costs one copy.
void Store(MemoryFile &file, const uint8_t *from, int32_t count) {
    const auto at = static_cast<size_t>(file.position);
    if (file.bytes.size() < at) {
        file.bytes.resize(at, 0);
    }
    file.position += count;
    if (count == 0) {
        return;
    }
    const size_t over = std::min(file.bytes.size() - at, static_cast<size_t>(count));
    if (over > 0) {
        std::memcpy(file.bytes.data() + at, from, over);
    }
    file.bytes.insert(file.bytes.end(), from + over, from + count);
}

[[gnu::noinline]] int32_t KeptWrite(MemoryFile &file, int32_t fileNumber, const void *buffer, int32_t count) {
    int32_t result = -1;
    const Fault *fault = TakeFault(file, Callback::Write);
    const int32_t wanted = fault == nullptr ? count : FaultedCount(*fault, count, &result);
    if (wanted >= 0 && file.position + wanted <= file.largestSize) {
        Store(file, static_cast<const uint8_t *>(buffer), wanted);
        result = Reported(fault, wanted);
    }
    return Record(file, FileCall{Callback::Write, fileNumber, count, 0, nullptr, result});
}

int32_t IFF_CALL WriteCallback(int32_t fileNumber, const void *buffer, int32_t count) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    if (!Plain(*file) || count < 0 || file->position + count > file->largestSize) {
        return KeptWrite(*file, fileNumber, buffer, count);
    }
    file->callCounts[static_cast<size_t>(Callback::Write)] += 1;
    Store(*file, static_cast<const uint8_t *>(buffer), count);
    return count;
}

int32_t IFF_CALL SeekCallback(int32_t fileNumber, int32_t offset, int32_t origin) {
    MemoryFile *file = FileOf(fileNumber);
    if (file == nullptr) {
        return -1;
    }
    FileCall call{Callback::Seek, fileNumber, offset, origin, nullptr, -1};
    const Fault *fault = TakeFault(*file, Callback::Seek);
    if (fault != nullptr && fault->kind != FaultKind::Overstate && fault->kind != FaultKind::MoveThenFail) {
        call.result = FaultResult(*fault);
        return Record(*file, call);
    }
    int64_t base = -1;
    if (origin == IFF_SEEK_SET) {
        base = 0;
    } else if (origin == IFF_SEEK_CUR) {
        base = file->position;
    } else if (origin == IFF_SEEK_END && !file->refuseSeekEnd) {
        base = static_cast<int64_t>(file->bytes.size());
    }
    const int64_t target = base + offset;
    if (base >= 0 && target >= 0 && target <= INT32_MAX) {
        file->position = target;
        call.result = Reported(fault, static_cast<int32_t>(target));
    }
    return Record(*file, call);
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> contents)
    : procs{OpenCallback, CloseCallback, ReadCallback, WriteCallback, SeekCallback},
      bytes(std::move(contents)) {}

MemoryFile::~MemoryFile() {
    // A file dropped while open leaves no slot behind for a stray callback.
    if (!IsOpen()) {
        return;
    }
    for (Slot &slot : slots) {
        if (slot.file.load(std::memory_order_acquire) == this) {
            slot.number.store(-1, std::memory_order_release);
            slot.file.store(nullptr, std::memory_order_release);
        }
    }
}

std::vector<FileCall> MemoryFile::CallsOf(Callback callback) const {
    std::vector<FileCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [callback](const FileCall &call) { return call.callback == callback; });
    return found;
}

int64_t MemoryFile::TotalCalls() const {
    int64_t total = 0;
    for (int count : callCounts) {
        total += count;
    }
    return total;
}

int32_t OpenMemory(MemoryFile &file, int32_t mode, IFFImageInfo *info) {
    return IFFOpen(&file.procs, mode | IFF_OPEN_PROCS, info);
}

}  // namespace tgaiff::test
