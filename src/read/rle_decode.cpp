#include "read/rle_decode.h"

#include <algorithm>
#include <cstring>

#include "frame/file_io.h"
#include "read/row_checkpoints.h"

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

// The file offset of the packet at packetCursor.
[[nodiscard]] int64_t CursorOffset(const IFFHandle &handle) {
    return handle.streamOffset - handle.packetBytes;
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

// One packet, wholly within the valid bytes.
struct Packet {
    bool run;
    int32_t pixels;
    const uint8_t *values;  // one pixel value for a run, `pixels` of them otherwise
    int32_t bytes;          // header included
    int64_t offset;         // in the file
};

// The one place where packet bytes are bounds-checked: makes the packet at
// packetCursor wholly valid, refilling as often as reads add bytes, and
// describes it. packetCapacity holds the largest packet, so a refill that
// adds nothing is the only way to fail.
[[nodiscard]] int32_t BufferNextPacket(IFFHandle &handle, bool &streamEnded, Packet &packet) {
    for (;;) {
        if (handle.packetBytes > 0) {
            const uint8_t header = handle.packetCursor[0];
            const int32_t bytes = BytesOf(header, handle.pixelBytes);
            if (bytes <= handle.packetBytes) {
                packet = Packet{(header & kRunPacket) != 0, PixelsOf(header), handle.packetCursor + 1, bytes,
                                CursorOffset(handle)};
                return IFF_OK;
            }
        }
        if (streamEnded) {
            return IFF_ERR_READ;
        }
        streamEnded = RefillPackets(handle) == 0;
    }
}

void ConsumePacket(IFFHandle &handle, const Packet &packet) {
    handle.packetCursor += packet.bytes;
    handle.packetBytes -= packet.bytes;
}

// Writes `count` copies of the pixel at `value`. Long runs are stored a
// block of whole pixels at a time, so a run costs a few wide stores.
template <int32_t kPixelBytes>
void FillRun(uint8_t *target, const uint8_t *value, int32_t count) {
    if constexpr (kPixelBytes == 1) {
        std::memset(target, value[0], static_cast<size_t>(count));
    } else {
        // 48 bytes: 16 pixels of 3 bytes, 24 of 2, 12 of 4.
        constexpr int32_t kBlockPixels = 48 / kPixelBytes;
        constexpr size_t kBlockBytes = 48;
        if (count < kBlockPixels) {
            for (int32_t i = 0; i < count; ++i) {
                std::memcpy(target + i * kPixelBytes, value, kPixelBytes);
            }
            return;
        }
        uint8_t block[kBlockBytes];
        for (int32_t i = 0; i < kBlockPixels; ++i) {
            std::memcpy(block + i * kPixelBytes, value, kPixelBytes);
        }
        int32_t done = 0;
        for (; done + kBlockPixels <= count; done += kBlockPixels) {
            std::memcpy(target + done * kPixelBytes, block, kBlockBytes);
        }
        // The last block ends at the run's end, over pixels already written.
        if (done < count) {
            std::memcpy(target + (count - kBlockPixels) * kPixelBytes, block, kBlockBytes);
        }
    }
}

// Fills rowBuffer with the carried pixels, then with packets; a packet that
// runs past the row's end leaves its surplus, at most 127 pixels, in
// carryBuffer. On failure the row is incomplete, the carry untouched, and
// the caller restores the stream.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t DecodeRleRow(IFFHandle &handle, bool &streamEnded) {
    uint8_t *row = handle.rowBuffer;
    const int32_t width = handle.width;
    const int32_t fromCarry = std::min(handle.carryPixels, width);
    std::memcpy(row, handle.carryBuffer, static_cast<size_t>(fromCarry) * kPixelBytes);
    if (handle.carryPixels > width) {
        // A packet longer than this row covers the next one too: keep the rest.
        handle.carryPixels -= width;
        std::memmove(handle.carryBuffer, handle.carryBuffer + static_cast<size_t>(fromCarry) * kPixelBytes,
                     static_cast<size_t>(handle.carryPixels) * kPixelBytes);
        return IFF_OK;
    }
    int32_t filled = fromCarry;
    int32_t surplus = 0;
    Packet packet{};
    while (filled < width) {
        int32_t status = BufferNextPacket(handle, streamEnded, packet);
        if (status != IFF_OK) {
            return status;
        }
        const int32_t intoRow = std::min(packet.pixels, width - filled);
        surplus = packet.pixels - intoRow;
        uint8_t *target = row + static_cast<size_t>(filled) * kPixelBytes;
        if (packet.run) {
            FillRun<kPixelBytes>(target, packet.values, intoRow);
            FillRun<kPixelBytes>(handle.carryBuffer, packet.values, surplus);
        } else {
            std::memcpy(target, packet.values, static_cast<size_t>(intoRow) * kPixelBytes);
            std::memcpy(handle.carryBuffer, packet.values + static_cast<size_t>(intoRow) * kPixelBytes,
                        static_cast<size_t>(surplus) * kPixelBytes);
        }
        ConsumePacket(handle, packet);
        filled += intoRow;
    }
    handle.carryPixels = surplus;
    if (surplus > 0) {
        // Only the row's last packet can leave a surplus.
        handle.carryPacketOffset = packet.offset;
        handle.carryPacketPixels = packet.pixels;
    }
    return IFF_OK;
}

// After a seek to a row that starts inside a packet: that packet's pixels
// from pixelsTaken on become the carry, exactly what decoding the rows
// before would have left. Fails like a row, with the stream unchanged.
[[nodiscard]] int32_t TakeRestOfPacket(IFFHandle &handle, bool &streamEnded) {
    Packet packet{};
    int32_t status = BufferNextPacket(handle, streamEnded, packet);
    if (status != IFF_OK) {
        return status;
    }
    // The packet was read before with more pixels than this; only a file
    // changed since can disagree with its checkpoint.
    if (handle.pixelsTaken >= packet.pixels) {
        return IFF_ERR_DATA;
    }
    const auto pixelBytes = static_cast<size_t>(handle.pixelBytes);
    const int32_t rest = packet.pixels - handle.pixelsTaken;
    for (int32_t i = 0; i < rest; ++i) {
        const int32_t from = packet.run ? 0 : handle.pixelsTaken + i;
        std::memcpy(handle.carryBuffer + i * pixelBytes, packet.values + from * pixelBytes, pixelBytes);
    }
    handle.carryPixels = rest;
    handle.carryPacketOffset = packet.offset;
    handle.carryPacketPixels = packet.pixels;
    handle.pixelsTaken = 0;
    ConsumePacket(handle, packet);
    return IFF_OK;
}

}  // namespace

void ChooseRleDecoder(IFFHandle &handle) {
    switch (handle.pixelBytes) {
        case 1:
            handle.decodeRleRow = &DecodeRleRow<1>;
            return;
        case 2:
            handle.decodeRleRow = &DecodeRleRow<2>;
            return;
        case 3:
            handle.decodeRleRow = &DecodeRleRow<3>;
            return;
        default:
            // Opening admits no pixel wider than 4 bytes.
            handle.decodeRleRow = &DecodeRleRow<4>;
            return;
    }
}

void RestartPacketStream(IFFHandle &handle, int64_t packetOffset, int32_t pixelsTaken) {
    handle.packetCursor = handle.packetBuffer;
    handle.packetBytes = 0;
    handle.carryPixels = 0;
    handle.pixelsTaken = pixelsTaken;
    handle.streamOffset = packetOffset;
    handle.streamMoved = 0;
}

int32_t FetchRleRow(IFFHandle &handle) {
    // The stream offset of the row's first packet. The carry needs no copy:
    // only the packet that completes a row changes it.
    int64_t rowOffset = CursorOffset(handle);

    bool streamEnded = false;
    if (handle.packetBytes < handle.refillThreshold) {
        streamEnded = RefillPackets(handle) == 0;
    }
    int32_t status = IFF_OK;
    if (handle.pixelsTaken > 0) {
        status = TakeRestOfPacket(handle, streamEnded);
        rowOffset = CursorOffset(handle);
    }
    if (status == IFF_OK) {
        status = handle.decodeRleRow(handle, streamEnded);
    }
    if (status != IFF_OK) {
        // The packets this row consumed may have left the buffer: read them
        // again from the row's first packet at the next refill.
        handle.packetCursor = handle.packetBuffer;
        handle.packetBytes = 0;
        handle.streamOffset = rowOffset;
        handle.streamMoved = 1;
        return status;
    }
    RecordRowCheckpoint(handle);
    return IFF_OK;
}

}  // namespace tgaiff
