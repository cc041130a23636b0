#include "platform/heap.h"

namespace tgaiff {

// The system heap and nothing else: the shipped library counts nothing.
void *PlatformAllocate(size_t bytes) {
    // A record of 0 bytes still needs an address of its own, and malloc(0) may give none.
    return SystemAllocate(bytes == 0 ? 1 : bytes);
}

void PlatformRelease(void *memory) {
    if (memory != nullptr) {
        SystemRelease(memory);
    }
}

}  // namespace tgaiff
