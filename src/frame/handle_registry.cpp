#include "frame/handle_registry.h"

#include <atomic>
#include <cstring>

#include "frame/buffers.h"
#include "frame/file_io.h"
#include "platform/heap.h"
#include "platform/lock.h"

namespace tgaiff {

namespace {

// A value holds the slot number plus one in its low 16 bits and the slot's
// generation in the 15 bits above, so it is always positive and a slot must be
// reused 32768 times before one of its old values is accepted again.
constexpr int32_t kSlotBits = 16;
constexpr int32_t kMaxSlots = (1 << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0x7FFF;
constexpr int32_t kFirstCapacity = 16;

struct Slot {
    IFFHandle *record;    // nullptr while the slot is free
    uint32_t generation;  // bumped each time the slot is freed
    int32_t nextFree;     // next free slot, -1 at the end of the list
    bool closed;          // closed while pinned: the last call to unpin destroys it
};

// A record's pins: kPin for each call holding it, kClosed once it is closed.
constexpr uint32_t kPin = 2;
constexpr uint32_t kClosed = 1;

[[nodiscard]] std::atomic_ref<uint32_t> PinsOf(IFFHandle &record) {
    return std::atomic_ref<uint32_t>(record.pins);
}

struct Registry {
    PlatformLock lock;
    Slot *slots = nullptr;
    int32_t capacity = 0;
    int32_t firstFree = -1;
};

Registry registry;

// Doubles the slot table. Lookups hold the lock, so moving the table is safe.
bool GrowLocked() {
    if (registry.capacity >= kMaxSlots) {
        return false;
    }
    int32_t capacity = registry.capacity == 0 ? kFirstCapacity : registry.capacity * 2;
    if (capacity > kMaxSlots) {
        capacity = kMaxSlots;
    }
    auto *slots = static_cast<Slot *>(PlatformAllocate(sizeof(Slot) * static_cast<size_t>(capacity)));
    if (slots == nullptr) {
        return false;
    }
    if (registry.capacity > 0) {
        std::memcpy(slots, registry.slots, sizeof(Slot) * static_cast<size_t>(registry.capacity));
    }
    for (int32_t i = registry.capacity; i < capacity; ++i) {
        slots[i] = Slot{nullptr, 0, i + 1 < capacity ? i + 1 : registry.firstFree, false};
    }
    registry.firstFree = registry.capacity;
    PlatformRelease(registry.slots);
    registry.slots = slots;
    registry.capacity = capacity;
    return true;
}

// The slot number that `value` names when it is in range, else -1.
int32_t SlotIndexLocked(int32_t value) {
    if (value <= 0) {
        return -1;
    }
    int32_t index = (value & kMaxSlots) - 1;
    if (index < 0 || index >= registry.capacity) {
        return -1;
    }
    const Slot &slot = registry.slots[index];
    uint32_t generation = static_cast<uint32_t>(value) >> kSlotBits;
    if (slot.record == nullptr || slot.generation != generation) {
        return -1;
    }
    return index;
}

// The slot that `value` names while its handle is open, else -1.
int32_t OpenSlotIndexLocked(int32_t value) {
    const int32_t index = SlotIndexLocked(value);
    return index >= 0 && !registry.slots[index].closed ? index : -1;
}

// Frees the slot; its old values name nothing from now on.
void FreeSlotLocked(int32_t index) {
    Slot &slot = registry.slots[index];
    slot.record = nullptr;
    slot.closed = false;
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.nextFree = registry.firstFree;
    registry.firstFree = index;
}

}  // namespace

int32_t RegisterHandle(IFFHandle *record) {
    LockGuard guard(registry.lock);
    if (registry.firstFree < 0 && !GrowLocked()) {
        return 0;
    }
    int32_t index = registry.firstFree;
    Slot &slot = registry.slots[index];
    registry.firstFree = slot.nextFree;
    slot.record = record;
    slot.nextFree = -1;
    return static_cast<int32_t>((slot.generation << kSlotBits) | static_cast<uint32_t>(index + 1));
}

IFFHandle *FindHandle(int32_t value) {
    LockGuard guard(registry.lock);
    const int32_t index = OpenSlotIndexLocked(value);
    return index < 0 ? nullptr : registry.slots[index].record;
}

Status DestroyHandle(IFFHandle *record) {
    ReleaseBuffers(*record);
    const Status closed = CloseFile(*record);
    record->~IFFHandle();
    PlatformRelease(record);
    return closed;
}

HandlePin::HandlePin(int32_t value) : value_(value), record_(nullptr) {
    LockGuard guard(registry.lock);
    const int32_t index = OpenSlotIndexLocked(value);
    if (index >= 0) {
        record_ = registry.slots[index].record;
        PinsOf(*record_).fetch_add(kPin, std::memory_order_relaxed);
    }
}

HandlePin::~HandlePin() {
    if (record_ == nullptr) {
        return;
    }
    // The pin is given back without the lock. Only the last pin of a closed
    // record sees kPin + kClosed here, and a close that finds no pin
    // destroys the record itself, so exactly one of them does.
    if (PinsOf(*record_).fetch_sub(kPin, std::memory_order_acq_rel) != kPin + kClosed) {
        return;
    }
    {
        LockGuard guard(registry.lock);
        // A closed slot is freed only here, so the value still names it.
        FreeSlotLocked(SlotIndexLocked(value_));
    }
    // Outside the lock: the close callback may call the plug-in again. Its
    // status has no one left to go to.
    (void)DestroyHandle(record_);
}

Status CloseHandle(int32_t value) {
    IFFHandle *record = nullptr;
    {
        LockGuard guard(registry.lock);
        const int32_t index = OpenSlotIndexLocked(value);
        if (index < 0) {
            return Status::kParam;
        }
        Slot &slot = registry.slots[index];
        slot.closed = true;
        if (PinsOf(*slot.record).fetch_or(kClosed, std::memory_order_acq_rel) != 0) {
            return Status::kOk;  // the last call to unpin it destroys it
        }
        record = slot.record;
        FreeSlotLocked(index);
    }
    return DestroyHandle(record);
}

}  // namespace tgaiff
