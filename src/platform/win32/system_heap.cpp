#include <windows.h>

#include "platform/heap.h"

namespace tgaiff {

// The process heap, without zero-filling: buffers that must start zeroed are
// cleared by their owners.
void *SystemAllocate(size_t bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void SystemRelease(void *memory) {
    (void)HeapFree(GetProcessHeap(), 0, memory);
}

}  // namespace tgaiff
