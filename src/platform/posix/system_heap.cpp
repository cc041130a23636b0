/*
 * Passes sizes straight to malloc; PlatformAllocate has already raised 0 to 1.
 */
#include <cstdlib>

#include "platform/heap.h"

namespace tgaiff {

void *SystemAllocate(size_t bytes) {
    return std::malloc(bytes);
}

void SystemRelease(void *memory) {
    std::free(memory);
}

}  // namespace tgaiff
