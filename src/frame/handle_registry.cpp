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
    bool closed;          // closed while a call was in the record, which stays until its calls return
};

// The fields of a record that a call stores without the lock.
[[nodiscard]] std::atomic_ref<uint32_t> Atomically(uint32_t &field) {
    return std::atomic_ref<uint32_t>(field);
}

struct Registry {
    PlatformLock lock;
    Slot *slots = nullptr;
    int32_t capacity = 0;
    int32_t firstFree = -1;
    int32_t closedInUse = 0;  // slots closed while a call was in their record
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

// True once every call that pinned the record has let it go.
[[nodiscard]] bool IsIdleLocked(IFFHandle &record) {
    return Atomically(record.callsLeft).load(std::memory_order_acquire) == record.callsEntered;
}

// A record closed while in use whose calls have all returned since, taken
// out of its slot for the caller to destroy outside the lock; nullptr when
// there is none.
IFFHandle *TakeIdleClosedLocked() {
    if (registry.closedInUse == 0) {
        return nullptr;
    }
    for (int32_t index = 0; index < registry.capacity; ++index) {
        Slot &slot = registry.slots[index];
        if (slot.closed && IsIdleLocked(*slot.record)) {
            IFFHandle *record = slot.record;
            FreeSlotLocked(index);
            registry.closedInUse -= 1;
            return record;
        }
    }
    return nullptr;
}

// Destroys what TakeIdleClosedLocked took; its close status reaches no one.
void DestroyTaken(IFFHandle *record) {
    if (record != nullptr) {
        (void)DestroyHandle(record);
    }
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
    IFFHandle *idle = nullptr;
    {
        LockGuard guard(registry.lock);
        idle = TakeIdleClosedLocked();
        const int32_t index = OpenSlotIndexLocked(value);
        // A call already in the record is refused a second one: from one of
        // that call's own callbacks the outer call would go on with a
        // cursor and counts the inner one had moved under it, and from
        // another thread both would work on the record at once.
        if (index >= 0 && IsIdleLocked(*registry.slots[index].record)) {
            record_ = registry.slots[index].record;
            record_->callsEntered += 1;
        }
    }
    DestroyTaken(idle);
}

// Letting go is one plain store, no lock and no fence: it runs once a line.
// A close on this thread (by a callback of this call) is seen here, and the
// call destroys the record as it returns. A close on another thread that
// this call does not see finds the record in use; the first call into the
// registry after this one destroys it.
HandlePin::~HandlePin() {
    if (record_ == nullptr) {
        return;
    }
    if (Atomically(record_->closed).load(std::memory_order_relaxed) == 0) {
        const uint32_t left = Atomically(record_->callsLeft).load(std::memory_order_relaxed);
        Atomically(record_->callsLeft).store(left + 1, std::memory_order_release);
        return;
    }
    IFFHandle *idle = nullptr;
    {
        LockGuard guard(registry.lock);
        const uint32_t left = Atomically(record_->callsLeft).load(std::memory_order_relaxed);
        Atomically(record_->callsLeft).store(left + 1, std::memory_order_release);
        idle = TakeIdleClosedLocked();
    }
    DestroyTaken(idle);
}

Status CloseHandle(int32_t value) {
    IFFHandle *idle = nullptr;
    IFFHandle *record = nullptr;
    bool found = false;
    {
        LockGuard guard(registry.lock);
        idle = TakeIdleClosedLocked();
        const int32_t index = OpenSlotIndexLocked(value);
        if (index >= 0) {
            found = true;
            Slot &slot = registry.slots[index];
            if (IsIdleLocked(*slot.record)) {
                record = slot.record;
                FreeSlotLocked(index);
            } else {
                // Refused from now on, destroyed once its calls have returned.
                slot.closed = true;
                Atomically(slot.record->closed).store(1, std::memory_order_relaxed);
                registry.closedInUse += 1;
            }
        }
    }
    DestroyTaken(idle);
    if (!found) {
        return Status::kParam;
    }
    return record == nullptr ? Status::kOk : DestroyHandle(record);
}

}  // namespace tgaiff
