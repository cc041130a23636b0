#include "read/rle_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/file_io.h"

namespace tgaiff {

namespace {

// A packet header: bit 7 marks a run, bits 6-0 hold the pixel count minus 1.
constexpr uint8_t kRunPacket = 0x80;
constexpr uint8_t kCountBits = 0x7F;

[[nodiscard]] int32_t PixelsOf(uint8_t header) {
    return (header & kCountBits) + 1;
}

// A run packet holds one pixel value, a raw packet one for every pixel.
[[nodiscard]] int32_t BytesOf(uint8_t header, int32_t pixelBytes) {
    return 1 + ((header & kRunPacket) != 0 ? pixelBytes : PixelsOf(header) * pixelBytes);
}

// Moves the valid bytes to the front of packetBuffer and reads behind them
// up to its capacity. Returns the bytes added: 0 when the stream gives none
// (its end, a failed read, or a file that cannot return to the stream).
[[nodiscard]] int32_t RefillPackets(IFFHandle &handle) {
    if (handle.streamMoved != 0) {
        if (SeekFile(handle, handle.streamOffset, IFF_SEEK_SET) != IFF_OK) {
            return 0;
        }
        handle.streamMoved = 0;
    }
    std::memmove(handle.packetBuffer, handle.packetCursor, static_cast<size_t>(handle.packetBytes));
    handle.packetCursor = handle.packetBuffer;
    const int32_t room = handle.packetCapacity - handle.packetBytes;
    if (room <= 0) {
        return 0;
    }
    const int32_t added = handle.procs.read(handle.file, handle.packetBuffer + handle.packetBytes, room);
    // A result outside 0 to room is a failed read, whatever it claims.
    if (added <= 0 || added > room) {
        return 0;
    }
    handle.packetBytes += added;
    handle.streamOffset += added;
    return added;
}

// The one place where packet bytes are bounds-checked: makes the packet at
// packetCursor wholly valid, refilling as often as reads add bytes, and
// reports its size. packetCapacity holds the largest packet, so a refill
// that adds nothing is the only way to fail.
[[nodiscard]] int32_t BufferNextPacket(IFFHandle &handle, bool &streamEnded, int32_t &packetBytes) {
    for (;;) {
        if (handle.packetBytes > 0) {
            packetBytes = BytesOf(handle.packetCursor[0], handle.pixelBytes);
            if (packetBytes <= handle.packetBytes) {
                return IFF_OK;
            }
        }
        if (streamEnded) {
            return IFF_ERR_READ;
        }
        streamEnded = RefillPackets(handle) == 0;
    }
}

// Fills `row` with the carried pixels, then with packets; a packet that runs
// past the row's end leaves its surplus, at most 127 pixels, in carryBuffer.
// On failure the row is incomplete, the carry untouched, and the caller
// restores the stream.
[[nodiscard]] int32_t DecodeRleRow(IFFHandle &handle, uint8_t *row, bool &streamEnded) {
    // Byte offsets in pointer width: pixel counts times pixel bytes.
    const auto pixelBytes = static_cast<ptrdiff_t>(handle.pixelBytes);
    const int32_t width = handle.width;
    const int32_t fromCarry = std::min(handle.carryPixels, width);
    std::memcpy(row, handle.carryBuffer, static_cast<size_t>(fromCarry * pixelBytes));
    if (handle.carryPixels > width) {
        // A packet longer than this row covers the next one too: keep the rest.
        handle.carryPixels -= width;
        std::memmove(handle.carryBuffer, handle.carryBuffer + fromCarry * pixelBytes,
                     static_cast<size_t>(handle.carryPixels * pixelBytes));
        return IFF_OK;
    }
    int32_t filled = fromCarry;
    int32_t surplus = 0;
    while (filled < width) {
        int32_t packetBytes = 0;
        int32_t status = BufferNextPacket(handle, streamEnded, packetBytes);
        if (status != IFF_OK) {
            return status;
        }
        const uint8_t header = handle.packetCursor[0];
        const uint8_t *values = handle.packetCursor + 1;
        const int32_t count = PixelsOf(header);
        const int32_t intoRow = std::min(count, width - filled);
        surplus = count - intoRow;
        uint8_t *target = row + filled * pixelBytes;
        if ((header & kRunPacket) != 0) {
            for (int32_t i = 0; i < intoRow; ++i) {
                std::memcpy(target + i * pixelBytes, values, static_cast<size_t>(pixelBytes));
            }
            for (int32_t i = 0; i < surplus; ++i) {
                std::memcpy(handle.carryBuffer + i * pixelBytes, values, static_cast<size_t>(pixelBytes));
            }
        } else {
            std::memcpy(target, values, static_cast<size_t>(intoRow * pixelBytes));
            std::memcpy(handle.carryBuffer, values + intoRow * pixelBytes,
                        static_cast<size_t>(surplus * pixelBytes));
        }
        handle.packetCursor += packetBytes;
        handle.packetBytes -= packetBytes;
        filled += intoRow;
    }
    handle.carryPixels = surplus;
    return IFF_OK;
}

// True when the stream holds a byte past `end`: the file has grown there, or
// a read that failed there succeeds now. The file is left elsewhere, which
// the failed row has already marked for its next refill.
[[nodiscard]] bool StreamGoesOnPast(IFFHandle &handle, int64_t end) {
    uint8_t probe = 0;
    return SeekFile(handle, end, IFF_SEEK_SET) == IFF_OK && ReadExactly(handle, &probe, 1) == IFF_OK;
}

}  // namespace

void RestartPacketStream(IFFHandle &handle) {
    handle.packetCursor = handle.packetBuffer;
    handle.packetBytes = 0;
    handle.carryPixels = 0;
    handle.streamOffset = handle.dataOffset;
    handle.streamMoved = 0;
    handle.failedRowEnd = 0;
}

int32_t FetchRleRow(IFFHandle &handle) {
    // A row that failed is read again only once the stream goes on past
    // where it gave out, so a host that asks for every line of a cut file
    // costs one probe a line and not a rescan of the row's packets.
    if (handle.failedRowEnd != 0) {
        if (!StreamGoesOnPast(handle, handle.failedRowEnd)) {
            return IFF_ERR_READ;
        }
        handle.failedRowEnd = 0;
    }
    // The stream offset of the row's first packet. The carry needs no copy:
    // only the packet that completes a row changes it.
    const int64_t rowOffset = handle.streamOffset - handle.packetBytes;

    bool streamEnded = false;
    if (handle.packetBytes < handle.refillThreshold) {
        streamEnded = RefillPackets(handle) == 0;
    }
    int32_t status = DecodeRleRow(handle, handle.rowBuffer, streamEnded);
    if (status != IFF_OK) {
        // The packets this row consumed may have left the buffer: read them
        // again from the row's first packet at the next refill.
        if (handle.streamOffset > rowOffset) {
            handle.failedRowEnd = handle.streamOffset;
        }
        handle.packetCursor = handle.packetBuffer;
        handle.packetBytes = 0;
        handle.streamOffset = rowOffset;
        handle.streamMoved = 1;
    }
    return status;
}

}  // namespace tgaiff
