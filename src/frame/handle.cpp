/*
 * Releases the handle's buffers and clears each pointer, the cursor into packetBuffer and the
 * checkpoint count included, so nothing in the record refers to released memory.
 */
#include "frame/handle.h"

#include "platform/heap.h"

namespace tgaiff {

void ReleaseBuffers(IFFHandle &handle) {
    PlatformRelease(handle.rowBuffer);
    handle.rowBuffer = nullptr;
    PlatformRelease(handle.packetBuffer);
    handle.packetBuffer = nullptr;
    handle.packetCursor = nullptr;
    PlatformRelease(handle.carryBuffer);
    handle.carryBuffer = nullptr;
    PlatformRelease(handle.checkpoints);
    handle.checkpoints = nullptr;
    handle.checkpointRows = 0;
}

}  // namespace tgaiff
