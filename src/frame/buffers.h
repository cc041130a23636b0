// The buffers of a handle: how they are obtained and given back.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// `count` bytes from the plug-in's heap, or nullptr. Every buffer size is
// computed in 64 bits and arrives here whole; a size that is negative or
// beyond what the platform can address is refused rather than wrapped.
[[nodiscard]] uint8_t *AllocateBytes(int64_t count);

// Releases every buffer the handle holds, of either direction, leaving the
// fields at none.
void ReleaseBuffers(IFFHandle &handle);

}  // namespace tgaiff
