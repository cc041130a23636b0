// The file callbacks a handle calls, copied at open from the host's table of
// either width or from the defaults. Only the seek differs between the two
// tables, so one record holds both seeks and exactly one of them is set:
// reads and writes, the per-line calls, go through the same slot either way.
#pragma once

#include <cstdint>

#include "tgaiff.h"

namespace tgaiff {

struct FileProcs {
    IFFOpenProc open;
    IFFCloseProc close;
    IFFReadProc read;
    IFFWriteProc write;
    IFFSeekProc seek32;    // a host's IFFFileProcs: offsets up to INT32_MAX
    IFFSeekProc64 seek64;  // a host's IFFFileProcs64, or the defaults: every offset
};

[[nodiscard]] inline FileProcs FileProcsOf(const IFFFileProcs &table) {
    return FileProcs{table.open, table.close, table.read, table.write, table.seek, nullptr};
}

[[nodiscard]] inline FileProcs FileProcsOf(const IFFFileProcs64 &table) {
    return FileProcs{table.open, table.close, table.read, table.write, nullptr, table.seek};
}

// True when every slot of the host's table was set.
[[nodiscard]] inline bool HasEverySlot(const FileProcs &procs) {
    return procs.open != nullptr && procs.close != nullptr && procs.read != nullptr &&
           procs.write != nullptr && (procs.seek32 != nullptr || procs.seek64 != nullptr);
}

// The farthest offset the seek callback can be given: a 32-bit table's
// offsets end at INT32_MAX.
[[nodiscard]] inline int64_t FarthestSeekOffset(const FileProcs &procs) {
    return procs.seek64 != nullptr ? INT64_MAX : int64_t{INT32_MAX};
}

}  // namespace tgaiff
