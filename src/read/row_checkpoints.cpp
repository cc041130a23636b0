#include "read/row_checkpoints.h"

#include <algorithm>

#include "frame/buffers.h"
#include "frame/file_io.h"
#include "frame/row_position.h"
#include "frame/tga_format.h"
#include "read/rle_decode.h"

namespace tgaiff {

Status ObtainRowCheckpoints(IFFHandle &handle) {
    // At most 65535 rows of 8 bytes: 512 KiB whatever the header claims.
    const int64_t bytes = int64_t{handle.height} * int64_t{sizeof(RowCheckpoint)};
    handle.read.checkpoints = reinterpret_cast<RowCheckpoint *>(AllocateBytes(bytes));
    if (handle.read.checkpoints == nullptr) {
        return Status::kNoMemory;
    }
    handle.read.checkpoints[0] = MakeRowCheckpoint(handle.dataOffset, 0);
    handle.read.checkpointRows = 1;
    return Status::kOk;
}

void RecordRowCheckpoint(IFFHandle &handle) {
    const int32_t next = handle.currentLine + 1;
    if (next != handle.read.checkpointRows || next >= handle.height) {
        return;
    }
    // The next row starts with the carried pixels, when there are any, and
    // otherwise with the packet at the cursor.
    int64_t packetOffset = handle.read.streamOffset - handle.read.packetBytes;
    int32_t pixelsTaken = handle.read.pixelsTaken;
    if (handle.read.carryPixels > 0) {
        packetOffset = handle.read.carryPacketOffset;
        pixelsTaken = handle.read.carryPacketPixels - handle.read.carryPixels;
    }
    // Rows further on than the seek callback can reach (beyond 2 GiB through
    // a 32-bit table) stay without one, and so does every row after them:
    // seeks there decode from the last one.
    if (packetOffset > FarthestSeekOffset(handle.procs)) {
        return;
    }
    // Checkpoints stand in stream order, so that a row's bytes end where the
    // next row's begin. Only an adopted index that lies about the row just
    // decoded can put it after where its next row really starts; that row
    // then stays without a checkpoint, and so does every row after it.
    const RowCheckpoint checkpoint = MakeRowCheckpoint(packetOffset, pixelsTaken);
    if (checkpoint.word <= handle.read.checkpoints[next - 1].word) {
        return;
    }
    handle.read.checkpoints[next] = checkpoint;
    handle.read.checkpointRows = next + 1;
}

int32_t NearestCheckpoint(const IFFHandle &handle, int32_t line) {
    return std::min(line, handle.read.checkpointRows - 1);
}

Status ResumeAtCheckpoint(IFFHandle &handle, int32_t row, bool readBefore) {
    const RowCheckpoint checkpoint = handle.read.checkpoints[row];
    const int64_t packetOffset = PacketOffsetOf(checkpoint);
    const int32_t pixelsTaken = PixelsTakenOf(checkpoint);
    // With the next row's checkpoint known, the row's bytes end where that
    // row starts, or with the packet it starts inside; `rowEnd` bounds that
    // packet by the largest one. The first refill reads no further: a host
    // reading last row first seeks back again at once, and a host reading on
    // refills by the usual rule at the next row.
    int64_t rowEnd = 0;
    if (row + 1 < handle.read.checkpointRows) {
        const RowCheckpoint next = handle.read.checkpoints[row + 1];
        const int64_t nextOffset = PacketOffsetOf(next);
        const bool endsInsidePacket = PixelsTakenOf(next) > 0;
        rowEnd = nextOffset + (endsInsidePacket ? 1 + kPacketPixels * handle.pixelBytes : 0);
        // Buffered up to the header of the packet the row ends inside: the
        // decoder reads the rest of that packet, should it be missing.
        const int64_t bufferedEnd = nextOffset + (endsInsidePacket ? 1 : 0);
        if (RestartInBuffer(handle, packetOffset, pixelsTaken, bufferedEnd)) {
            handle.currentLine = row;
            handle.read.refillEnd = rowEnd;
            return Status::kOk;
        }
    }
    // Going back, the refill reads the rows before this one as well, as far
    // as the buffer holds, so that the next seeks back find their bytes.
    const bool window = readBefore && row + 1 < handle.read.checkpointRows;
    const int64_t readFrom =
        window ? std::clamp(rowEnd - handle.read.windowCapacity, handle.dataOffset, packetOffset)
               : packetOffset;
    if (const Status status = SeekFile(handle, readFrom, IFF_SEEK_SET); status != Status::kOk) {
        // The stream stays as it was, but the file may have moved: the next
        // refill returns to the stream first.
        MarkFileMoved(handle);
        return status;
    }
    RestartPacketStream(handle, packetOffset, pixelsTaken, window ? readFrom : 0);
    handle.currentLine = row;
    handle.read.refillEnd = rowEnd;
    return Status::kOk;
}

}  // namespace tgaiff
