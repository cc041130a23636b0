// The state of the packet stream of a run-length image being read. It is
// plain data held inside the handle record so that the record stays one
// allocation and the per-line code reaches it without a pointer; only
// src/read/ touches it.
#pragma once

#include <cstdint>

#include "frame/status.h"
#include "frame/tga_format.h"

namespace tgaiff {

struct IFFHandle;

// Decodes the next row of a run-length image into `row`, rowBuffer or a
// host's line; `streamEnded` tells whether a refill has already found no
// byte.
using RleRowDecoder = Status (*)(IFFHandle &handle, uint8_t *row, bool &streamEnded);

// Where the decoder of a run-length image stands at the start of a row: the
// stream offset of the packet the row's first pixel comes from, and how many
// of that packet's pixels earlier rows took (0 to 127). One word a row keeps
// a handle of 65535 rows at 512 KiB: the offset in the high 57 bits (the
// largest TGA file needs 35), the pixels taken in the low 7.
struct RowCheckpoint {
    uint64_t word;
};

inline constexpr int32_t kCheckpointPixelBits = 7;

[[nodiscard]] constexpr RowCheckpoint MakeRowCheckpoint(int64_t packetOffset, int32_t pixelsTaken) {
    return RowCheckpoint{(static_cast<uint64_t>(packetOffset) << kCheckpointPixelBits) |
                         static_cast<uint64_t>(pixelsTaken)};
}

[[nodiscard]] constexpr int64_t PacketOffsetOf(RowCheckpoint checkpoint) {
    return static_cast<int64_t>(checkpoint.word >> kCheckpointPixelBits);
}

[[nodiscard]] constexpr int32_t PixelsTakenOf(RowCheckpoint checkpoint) {
    return static_cast<int32_t>(checkpoint.word & ((uint64_t{1} << kCheckpointPixelBits) - 1));
}

struct ReadStream {
    // Buffers, obtained at open and released at close.
    uint8_t *packetBuffer;   // run-length packets read ahead
    uint8_t *carryBuffer;    // pixels of a packet that run into the next row
    int32_t packetCapacity;  // bytes a refill fills packetBuffer up to
    // Size of packetBuffer, at least packetCapacity: what one read after a
    // seek back may fill.
    int32_t windowCapacity;
    int32_t refillThreshold;  // refill the packet buffer when fewer bytes than this remain

    // Where decoding stands.
    uint8_t *packetCursor;  // first packet byte not yet decoded
    int32_t packetBytes;    // valid bytes from packetCursor on
    int32_t carryPixels;    // pixels waiting in carryBuffer
    int32_t pendingSkip;    // rows to decode and discard before the next line
    int64_t streamOffset;   // file position just after the last buffered packet byte
    int64_t refillEnd;      // when past streamOffset, the next refill reads no further than this
    // When not 0: where the file stands and the next refill reads from,
    // before streamOffset.
    int64_t windowStart;
    int64_t failedRowEnd;        // where the stream gave out under a row that failed; 0 when none did
    int32_t pixelsTaken;         // pixels of the packet at packetCursor that belong to earlier rows
    int64_t carryPacketOffset;   // stream offset of the packet the carried pixels come from
    int32_t carryPacketPixels;   // that packet's pixel count
    RleRowDecoder decodeRleRow;  // the packet decoder for the pixel size, chosen at open
    // The decoder that writes nothing past the row, into a host's line that
    // is the stored row as it stands; null for other layouts.
    RleRowDecoder decodeRleRowIntoLine;
    int32_t longBytePackets;  // 1 when the last row's 1-byte packets averaged many pixels

    // Rows whose start is known, so that a seek resumes decoding there: one
    // checkpoint a row, obtained at open.
    RowCheckpoint *checkpoints;
    int32_t checkpointRows;  // rows 0 to checkpointRows - 1 have their checkpoint

    // The file's header as read: a row index names the file it was taken
    // from by these bytes.
    uint8_t headerBytes[kTgaHeaderBytes];
};

}  // namespace tgaiff
