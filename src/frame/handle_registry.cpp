#include "frame/handle_registry.h"

#include <cstring>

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
};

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
        slots[i] = Slot{nullptr, 0, i + 1 < capacity ? i + 1 : registry.firstFree};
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
    int32_t index = SlotIndexLocked(value);
    return index < 0 ? nullptr : registry.slots[index].record;
}

IFFHandle *UnregisterHandle(int32_t value) {
    LockGuard guard(registry.lock);
    int32_t index = SlotIndexLocked(value);
    if (index < 0) {
        return nullptr;
    }
    Slot &slot = registry.slots[index];
    IFFHandle *record = slot.record;
    slot.record = nullptr;
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.nextFree = registry.firstFree;
    registry.firstFree = index;
    return record;
}

}  // namespace tgaiff
