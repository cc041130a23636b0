// The test programs' hooks into the plug-in's heap. The heap behind them,
// counting_heap.cpp, stands in for the shipped library's system heap in
// every program that links the library's objects for testing; the shipped
// library has none of it.
#pragma once

#include <cstdint>

namespace tgaiff {

// The `nth` allocation from now on fails (1 = the next one); 0 disables the failure.
void PlatformFailAllocation(int64_t nth);

// Allocations obtained and not yet released.
[[nodiscard]] int64_t PlatformOutstandingAllocations();

// Allocations made since the process started, released or not.
[[nodiscard]] int64_t PlatformAllocationsMade();

// Bytes obtained since the process started, released or not; the difference
// across an open is what the new handle holds.
[[nodiscard]] int64_t PlatformBytesAllocated();

}  // namespace tgaiff
