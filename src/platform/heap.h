// The plug-in's only allocator: the handle record, every buffer and the
// handle registry come from here. The shipped library links heap.cpp, which
// hands every request to the system heap; the test programs link a counting
// heap in its place (tests/support/counting_heap.cpp) that can also fail
// chosen allocations.
#pragma once

#include <cstddef>

namespace tgaiff {

// Returns `bytes` bytes of uninitialised memory, or nullptr.
[[nodiscard]] void *PlatformAllocate(size_t bytes);

// Returns memory obtained from PlatformAllocate; nullptr does nothing.
void PlatformRelease(void *memory);

// The operating system's heap, behind PlatformAllocate.
[[nodiscard]] void *SystemAllocate(size_t bytes);
void SystemRelease(void *memory);

}  // namespace tgaiff
