// The row index of a run-length image: the row checkpoints a reading handle
// has collected, as a byte string that another reading handle of the same
// file adopts, so that its seeks start at the nearest row instead of
// walking every packet before it.
//
// Layout, every integer little-endian:
//   0   uint32  version (kRowIndexVersion)
//   4   18      the file's header bytes
//   22  uint64  the stream offset of the first pixel-data byte
//   30  uint32  step: rows from one entry to the next (1)
//   34  uint32  entries, one for each of rows 0 to entries - 1
//   38  uint64  each entry: the stream offset of the packet the row's first
//               pixel comes from, shifted left by 7, or'ed with the pixels
//               of that packet that earlier rows took (0 to 127)
//   ... uint64  checksum: FNV-1a (64 bits) of every byte before it
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

inline constexpr uint32_t kRowIndexVersion = 1;
// Bytes of an index besides its entries: 38 before them, 8 of checksum.
inline constexpr int32_t kRowIndexFixedBytes = 46;
inline constexpr int32_t kRowIndexEntryBytes = 8;

// The size of the index of the rows whose checkpoint the handle knows.
[[nodiscard]] int32_t RowIndexBytes(const IFFHandle &handle);

// Writes that index, RowIndexBytes(handle) bytes, to `into`.
void CopyRowIndex(const IFFHandle &handle, uint8_t *into);

// Takes the checkpoints of an index of `size` bytes at `bytes`. A size that
// no index of this image has is Status::kParam; an index of another file,
// of another version, cut, damaged or contradicting rows the handle has
// decoded itself is Status::kData. Either way nothing changes. Rows beyond
// the farthest offset the handle's seek reaches are left out.
Status AdoptRowIndex(IFFHandle &handle, const uint8_t *bytes, int32_t size);

}  // namespace tgaiff
