// The buffers of a handle: how they are obtained and given back.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// `count` bytes from the plug-in's heap, or nullptr. Every buffer size is
// computed in 64 bits and arrives here whole; a size that is negative or
// beyond what the platform can address is refused rather than wrapped.
[[nodiscard]] uint8_t *AllocateBytes(int64_t count);

// An uncompressed image moves its rows between the file and rowBuffer in
// whole rows, up to about this many bytes a read or write callback: the rows
// lie one after another in the file, so several lines of one call need one
// callback call.
inline constexpr int32_t kTransferBytes = 256 * 1024;

// The rows rowBuffer holds, from the compression, fileRowBytes and height:
// one run-length row, decoded or encoded alone; of an uncompressed image as
// many whole rows as kTransferBytes takes, at least one, at most the image's.
[[nodiscard]] int32_t TransferRowsOf(const IFFHandle &handle);

// Releases every buffer the handle holds, of either direction, leaving the
// fields at none.
void ReleaseBuffers(IFFHandle &handle);

}  // namespace tgaiff
