// The plug-in's only allocator: the handle record, every buffer and the
// handle registry come from here, so tests can count and fail allocations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tgaiff {

// Returns `bytes` bytes of uninitialised memory, or nullptr.
[[nodiscard]] void *PlatformAllocate(size_t bytes);

// Returns memory obtained from PlatformAllocate; nullptr does nothing.
void PlatformRelease(void *memory);

// Test hook: the `nth` allocation from now on fails (1 = the next one);
// 0 disables the failure.
void PlatformFailAllocation(int64_t nth);

// Test hook: allocations obtained and not yet released.
[[nodiscard]] int64_t PlatformOutstandingAllocations();

// Test hook: allocations made since the process started, released or not.
[[nodiscard]] int64_t PlatformAllocationsMade();

// Test hook: bytes obtained since the process started, released or not; the
// difference across an open is what the new handle holds.
[[nodiscard]] int64_t PlatformBytesAllocated();

// The operating system's heap, behind PlatformAllocate.
[[nodiscard]] void *SystemAllocate(size_t bytes);
void SystemRelease(void *memory);

}  // namespace tgaiff
