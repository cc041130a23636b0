#include "read/row_checkpoints.h"

#include <algorithm>
#include <climits>

#include "frame/file_io.h"
#include "platform/heap.h"
#include "read/rle_decode.h"

namespace tgaiff {

int32_t ObtainRowCheckpoints(IFFHandle &handle) {
    // At most 65535 rows of 8 bytes: 512 KiB whatever the header claims.
    const size_t bytes = static_cast<size_t>(handle.height) * sizeof(RowCheckpoint);
    handle.checkpoints = static_cast<RowCheckpoint *>(PlatformAllocate(bytes));
    if (handle.checkpoints == nullptr) {
        return IFF_ERR_NOMEM;
    }
    handle.checkpoints[0] = RowCheckpoint{static_cast<uint32_t>(handle.dataOffset), 0};
    handle.checkpointRows = 1;
    return IFF_OK;
}

void RecordRowCheckpoint(IFFHandle &handle) {
    const int32_t next = handle.currentLine + 1;
    if (next != handle.checkpointRows || next >= handle.height) {
        return;
    }
    // The next row starts with the carried pixels, when there are any, and
    // otherwise with the packet at the cursor.
    int64_t packetOffset = handle.streamOffset - handle.packetBytes;
    int32_t pixelsTaken = handle.pixelsTaken;
    if (handle.carryPixels > 0) {
        packetOffset = handle.carryPacketOffset;
        pixelsTaken = handle.carryPacketPixels - handle.carryPixels;
    }
    // Rows further on than the seek callback can reach stay without one, and
    // so does every row after them: seeks there decode from the last one.
    if (packetOffset > INT32_MAX) {
        return;
    }
    handle.checkpoints[next] =
        RowCheckpoint{static_cast<uint32_t>(packetOffset), static_cast<uint32_t>(pixelsTaken)};
    handle.checkpointRows = next + 1;
}

int32_t NearestCheckpoint(const IFFHandle &handle, int32_t line) {
    return std::min(line, handle.checkpointRows - 1);
}

int32_t ResumeAtCheckpoint(IFFHandle &handle, int32_t row) {
    const RowCheckpoint checkpoint = handle.checkpoints[row];
    if (SeekFile(handle, checkpoint.packetOffset, IFF_SEEK_SET) != IFF_OK) {
        return IFF_ERR_SEEK;
    }
    RestartPacketStream(handle, checkpoint.packetOffset, static_cast<int32_t>(checkpoint.pixelsTaken));
    handle.currentLine = row;
    return IFF_OK;
}

}  // namespace tgaiff
