// The test programs' PlatformAllocate and PlatformRelease: the system heap as
// in the shipped library, with every allocation counted and any one failable.
#include "counting_heap.h"

#include <atomic>

#include "platform/heap.h"

namespace tgaiff {

namespace {

// Atomic, so that handles opened on many threads count right.
std::atomic<int64_t> allocationsUntilFailure{0};
std::atomic<int64_t> outstandingAllocations{0};
std::atomic<int64_t> allocationsMade{0};
std::atomic<int64_t> bytesAllocated{0};

// True when the failure hook says this allocation must fail.
bool TakeInjectedFailure() {
    int64_t left = allocationsUntilFailure.load(std::memory_order_relaxed);
    while (left > 0) {
        if (allocationsUntilFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return left == 1;
        }
    }
    return false;
}

}  // namespace

void *PlatformAllocate(size_t bytes) {
    if (TakeInjectedFailure()) {
        return nullptr;
    }
    void *memory = SystemAllocate(bytes == 0 ? 1 : bytes);
    if (memory != nullptr) {
        outstandingAllocations.fetch_add(1, std::memory_order_relaxed);
        allocationsMade.fetch_add(1, std::memory_order_relaxed);
        bytesAllocated.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
    }
    return memory;
}

void PlatformRelease(void *memory) {
    if (memory == nullptr) {
        return;
    }
    outstandingAllocations.fetch_sub(1, std::memory_order_relaxed);
    SystemRelease(memory);
}

void PlatformFailAllocation(int64_t nth) {
    allocationsUntilFailure.store(nth > 0 ? nth : 0, std::memory_order_relaxed);
}

int64_t PlatformAllocationsMade() {
    return allocationsMade.load(std::memory_order_relaxed);
}

int64_t PlatformBytesAllocated() {
    return bytesAllocated.load(std::memory_order_relaxed);
}

int64_t PlatformOutstandingAllocations() {
    return outstandingAllocations.load(std::memory_order_relaxed);
}

}  // namespace tgaiff
