/*
 * Sizes, obtains and gives back the heap buffers of a handle, whichever direction it works in.
 */
#include "frame/buffers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace tgaiff {

uint8_t *AllocateBytes(int64_t count) {
    // The SIZE_MAX test matters where size_t has 32 bits: the cast below would shorten a larger
    // count.
    if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX) {
        return nullptr;
    }
    return static_cast<uint8_t *>(PlatformAllocate(static_cast<size_t>(count)));
}

int32_t TransferRowsOf(const IFFHandle &handle) {
    if (handle.compression == IFF_COMPRESS_RLE || handle.fileRowBytes <= 0) {
        return 1;
    }
    // Rows of 900 bytes give 262144 / 900 = 291, or the height if smaller; a row longer than
    // kTransferBytes gives 0, raised to 1. The inner max keeps the upper bound from falling below
    // the lower, which std::clamp does not allow.
    return std::clamp(kTransferBytes / handle.fileRowBytes, 1, std::max(handle.height, 1));
}

// The record is plain data: giving its buffers back needs no knowledge of
// how either direction uses them.
void ReleaseBuffers(IFFHandle &handle) {
    PlatformRelease(handle.rowBuffer);
    handle.rowBuffer = nullptr;
    PlatformRelease(handle.read.packetBuffer);
    handle.read.packetBuffer = nullptr;
    handle.read.packetCursor = nullptr;
    PlatformRelease(handle.read.carryBuffer);
    handle.read.carryBuffer = nullptr;
    PlatformRelease(handle.read.checkpoints);
    handle.read.checkpoints = nullptr;
    handle.read.checkpointRows = 0;
    PlatformRelease(handle.write.packetBuffer);
    handle.write.packetBuffer = nullptr;
}

}  // namespace tgaiff
