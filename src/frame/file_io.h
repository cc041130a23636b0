// Checked file access through a handle's callbacks: each callback result is
// turned into one status here, so callers never interpret raw results. No
// other code calls a callback.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Opens `name` with the open callback and keeps the file number; a negative
// number is Status::kOpen.
Status OpenFile(IFFHandle &handle, const void *name, int32_t flags);

// Closes the handle's file, when one is open; a result other than 0 is
// Status::kClose. The handle has no file afterwards either way.
Status CloseFile(IFFHandle &handle);

// Reads exactly `count` bytes; anything else is Status::kRead.
Status ReadExactly(IFFHandle &handle, void *into, int32_t count);

// Reads up to `count` bytes and returns how many arrived: 0 at the end of
// the file, and also for a failed read or a result beyond `count`, which
// mark the file moved.
[[nodiscard]] int32_t ReadUpTo(IFFHandle &handle, void *into, int32_t count);

// Writes exactly `count` bytes; anything else is Status::kWrite.
Status WriteExactly(IFFHandle &handle, const void *from, int32_t count);

// Writes up to `count` bytes and returns how many the callback reports
// written: fewer than `count` for a short write, 0 also for a failed write
// or a result beyond `count`, which mark the file moved.
[[nodiscard]] int32_t WriteUpTo(IFFHandle &handle, const void *from, int32_t count);

// Seeks to `offset` from IFF_SEEK_SET or IFF_SEEK_CUR through the seek of
// the handle's table. An offset that callback cannot be given (beyond 32
// bits for a 32-bit table, which is then not called), a negative result, or
// from IFF_SEEK_SET a position other than `offset`, is Status::kSeek.
Status SeekFile(IFFHandle &handle, int64_t offset, int32_t origin);

// The file's size, from a seek to its end with IFF_SEEK_END; -1 when the
// callback refuses that origin (any negative result), which hosts may do.
[[nodiscard]] int64_t SeekFileEnd(IFFHandle &handle);

}  // namespace tgaiff
