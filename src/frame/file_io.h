// Checked file access through a handle's callbacks: each callback result is
// turned into one status here, so callers never interpret raw results.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Reads exactly `count` bytes; anything else is IFF_ERR_READ.
[[nodiscard]] int32_t ReadExactly(IFFHandle &handle, void *into, int32_t count);

// Reads up to `count` bytes and returns how many arrived: 0 at the end of
// the file, and also for a failed read or a result beyond `count`.
[[nodiscard]] int32_t ReadUpTo(IFFHandle &handle, void *into, int32_t count);

// Writes exactly `count` bytes; anything else is IFF_ERR_WRITE.
[[nodiscard]] int32_t WriteExactly(IFFHandle &handle, const void *from, int32_t count);

// Seeks to `offset` from IFF_SEEK_SET or IFF_SEEK_CUR. An offset outside the
// callback's signed 32-bit range, or a negative result, is IFF_ERR_SEEK; on
// success the new position is stored at `position` when it is given.
[[nodiscard]] int32_t SeekFile(IFFHandle &handle, int64_t offset, int32_t origin,
                               int32_t *position = nullptr);

// The file's current position, or IFF_ERR_SEEK when the callback cannot tell.
[[nodiscard]] int32_t TellFile(IFFHandle &handle, int32_t *position);

}  // namespace tgaiff
