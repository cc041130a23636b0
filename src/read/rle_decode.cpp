#include "read/rle_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/file_io.h"
#include "frame/row_position.h"
#include "frame/tga_format.h"
#include "read/rle_decode_avx2.h"
#include "read/row_checkpoints.h"

namespace tgaiff {

namespace {

[[nodiscard]] int32_t PixelsOf(uint8_t header) {
    return (header & kPacketCountBits) + 1;
}

// A run packet holds one pixel value, a raw packet one for every pixel.
[[nodiscard]] int32_t BytesOf(uint8_t header, int32_t pixelBytes) {
    return 1 + ((header & kRunPacket) != 0 ? pixelBytes : PixelsOf(header) * pixelBytes);
}

// The file offset of the packet at packetCursor.
[[nodiscard]] int64_t CursorOffset(const IFFHandle &handle) {
    return handle.read.streamOffset - handle.read.packetBytes;
}

// The file offset of packetBuffer's first byte. The buffer holds the file's
// bytes from there up to streamOffset: those before the cursor were decoded
// already and stay until a refill moves the valid bytes to the front.
[[nodiscard]] int64_t BufferStartOffset(const IFFHandle &handle) {
    return CursorOffset(handle) - (handle.read.packetCursor - handle.read.packetBuffer);
}

// The first refill after a seek back that asked for the rows before its own:
// reads into the empty buffer from windowStart, where the file stands, up to
// the resumed row's end, and puts the cursor at the row. Returns the bytes
// added from the stream offset on; when none arrived, `cameShort` tells a
// read that stopped before the stream offset from one that brought nothing.
[[nodiscard]] int32_t ReadWindow(IFFHandle &handle, bool &cameShort) {
    ReadStream &stream = handle.read;
    const int64_t from = stream.windowStart;
    stream.windowStart = 0;
    if (ReturnToTransferOffset(handle, from) != Status::kOk) {
        return 0;
    }
    const auto wanted =
        static_cast<int32_t>(std::min<int64_t>(stream.windowCapacity, stream.refillEnd - from));
    const int32_t arrived = ReadUpTo(handle, stream.packetBuffer, wanted);
    const int64_t reached = from + arrived;
    if (reached <= stream.streamOffset) {
        // Nothing of the stream arrived. The file stands short of it, or
        // anywhere after a failure; the buffer stays empty.
        MarkFileMoved(handle);
        cameShort = arrived > 0;
        return 0;
    }
    stream.refillEnd = 0;
    stream.packetCursor = stream.packetBuffer + (stream.streamOffset - from);
    stream.packetBytes = static_cast<int32_t>(reached - stream.streamOffset);
    stream.streamOffset = reached;
    return stream.packetBytes;
}

// Moves the valid bytes to the front of packetBuffer and reads behind them
// up to `capacity`, packetCapacity or windowCapacity, or after a seek back
// reads the window it asked for. Returns the bytes added: 0 when the stream
// gives none (its end, a failed read, or a file that cannot return to the
// stream).
[[nodiscard]] int32_t RefillPackets(IFFHandle &handle, int32_t capacity) {
    if (handle.read.windowStart != 0) {
        bool cameShort = false;
        const int32_t added = ReadWindow(handle, cameShort);
        // A read that stopped before the stream is read on from the stream,
        // as any short refill is.
        if (!cameShort) {
            return added;
        }
    }
    if (ReturnToTransferOffset(handle, handle.read.streamOffset) != Status::kOk) {
        return 0;
    }
    std::memmove(handle.read.packetBuffer, handle.read.packetCursor,
                 static_cast<size_t>(handle.read.packetBytes));
    handle.read.packetCursor = handle.read.packetBuffer;
    // A refill comes only when fewer than two rows' bytes, or less than the
    // packet at the cursor, remain, so the room is never 0, even after a
    // window filled the buffer past packetCapacity.
    int32_t room = capacity - handle.read.packetBytes;
    // After a seek the row's end is known; bytes beyond it would be thrown
    // away by the next seek back.
    if (handle.read.refillEnd > handle.read.streamOffset) {
        room =
            static_cast<int32_t>(std::min<int64_t>(room, handle.read.refillEnd - handle.read.streamOffset));
    }
    handle.read.refillEnd = 0;
    if (room <= 0) {
        return 0;
    }
    const int32_t added = ReadUpTo(handle, handle.read.packetBuffer + handle.read.packetBytes, room);
    if (added == 0) {
        return 0;
    }
    handle.read.packetBytes += added;
    handle.read.streamOffset += added;
    return added;
}

// One packet, wholly within the valid bytes.
struct Packet {
    bool run;
    int32_t pixels;
    const uint8_t *values;  // one pixel value for a run, `pixels` of them otherwise
    int32_t bytes;          // header included
};

// Refills until the packet at packetCursor is wholly valid; false when the
// stream ends first.
[[nodiscard]] bool RefillForPacket(IFFHandle &handle, bool &streamEnded) {
    for (;;) {
        if (handle.read.packetBytes > 0 &&
            BytesOf(handle.read.packetCursor[0], handle.pixelBytes) <= handle.read.packetBytes) {
            return true;
        }
        if (streamEnded) {
            return false;
        }
        streamEnded = RefillPackets(handle, handle.read.packetCapacity) == 0;
    }
}

// The one place where packet bytes are bounds-checked: makes the packet at
// packetCursor wholly valid, refilling as often as reads add bytes, and
// describes it. packetCapacity holds the largest packet, so a refill that
// adds nothing is the only way to fail.
inline Status BufferNextPacket(IFFHandle &handle, bool &streamEnded, Packet &packet) {
    if (handle.read.packetBytes <= 0 ||
        BytesOf(handle.read.packetCursor[0], handle.pixelBytes) > handle.read.packetBytes) {
        if (!RefillForPacket(handle, streamEnded)) {
            return Status::kRead;
        }
    }
    const uint8_t header = handle.read.packetCursor[0];
    packet = Packet{(header & kRunPacket) != 0, PixelsOf(header), handle.read.packetCursor + 1,
                    BytesOf(header, handle.pixelBytes)};
    return Status::kOk;
}

void ConsumePacket(IFFHandle &handle, const Packet &packet) {
    handle.read.packetCursor += packet.bytes;
    handle.read.packetBytes -= packet.bytes;
}

// A whole block of copies of one pixel: 8 bytes, or 24 for 3-byte pixels.
template <int32_t kPixelBytes>
struct RunBlock {
    static constexpr int32_t kPixels = kPixelBytes == 3 ? 8 : 8 / kPixelBytes;
    uint8_t bytes[kPixels * kPixelBytes];

    explicit RunBlock(const uint8_t *value) {
        for (int32_t i = 0; i < kPixels; ++i) {
            std::memcpy(bytes + i * kPixelBytes, value, kPixelBytes);
        }
    }
};

// Writes `count` copies of the pixel at `value` a block at a time, up to
// one block short of kBufferSlackBytes past the run: only into rowBuffer,
// whose later pixels the next packets write anyway. Into a host's line,
// which has no slack, exactly `count`.
template <int32_t kPixelBytes, bool kSlackBehind>
void FillRunOver(uint8_t *target, const uint8_t *value, int32_t count) {
    if constexpr (kPixelBytes == 1) {
        if (kSlackBehind && count <= 32) {
            std::memset(target, value[0], 32);
        } else {
            std::memset(target, value[0], static_cast<size_t>(count));
        }
    } else {
        const RunBlock<kPixelBytes> block(value);
        for (int32_t done = 0; done < count; done += RunBlock<kPixelBytes>::kPixels) {
            std::memcpy(target + static_cast<size_t>(done) * kPixelBytes, block.bytes, sizeof block.bytes);
        }
    }
}

// Writes exactly `count` copies of the pixel at `value`.
template <int32_t kPixelBytes>
void FillRun(uint8_t *target, const uint8_t *value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(target + static_cast<size_t>(i) * kPixelBytes, value, kPixelBytes);
    }
}

// Copies `bytes` raw pixel bytes; into rowBuffer short copies move 32
// bytes, which the slack behind rowBuffer and packetBuffer holds.
template <bool kSlackBehind>
void CopyOver(uint8_t *target, const uint8_t *values, size_t bytes) {
    static_assert(kBufferSlackBytes >= 32, "a short copy moves 32 bytes");
    if (kSlackBehind && bytes <= 32) {
        std::memcpy(target, values, 32);
    } else {
        std::memcpy(target, values, bytes);
    }
}

// 8-bit rows of noisy pictures are mostly packets of a few pixels whose kind
// alternates at random. A packet of up to this many pixels is written as one
// block of 32 bytes, of its value or of its values, chosen without a branch.
constexpr int32_t kBlockPixels = 32;

// 16 bytes handled as one value: a vector register where the target has
// them, pairs of words where it has not.
using ByteBlock = uint8_t __attribute__((vector_size(16)));

// Decodes the 1-byte packets that lie wholly within the valid bytes, within
// the `remaining` pixels of the row and within one block, into `target`;
// returns the pixels still to decode, moves `target` on and counts the
// packets. Reads up to a block past a packet, into the slack of the packet
// buffer, and writes as far into rowBuffer's; into a host's line only
// while a block fits before the line's end.
template <bool kSlackBehind>
[[nodiscard]] int32_t DecodeSmallBytePackets(IFFHandle &handle, uint8_t *&target, int32_t remaining,
                                             int32_t &packetCount) {
    static_assert(kBufferSlackBytes >= kBlockPixels + 1, "a block is read one byte into a packet");
    const uint8_t *const packets = handle.read.packetCursor;
    const std::ptrdiff_t valid = handle.read.packetBytes;
    std::ptrdiff_t at = 0;
    uint8_t *to = target;
    int32_t count = 0;
    while (at < valid && (kSlackBehind || remaining >= kBlockPixels)) {
        const uint8_t header = packets[at];
        const int32_t pixels = PixelsOf(header);
        // The next packet waits only for this selection: a raw packet's
        // header is its pixel count minus 1, and both candidates are at
        // hand when the header arrives.
        const bool run = (header & kRunPacket) != 0;
        const std::ptrdiff_t next = run ? at + 2 : at + 2 + header;
        if (pixels > remaining || pixels > kBlockPixels || next > valid) {
            break;
        }
        // A run's value is the packet's first byte after the header, as a
        // raw packet's first value is. The kind is chosen by a mask, not by
        // a branch, which would be mispredicted at every other packet.
        const ByteBlock spread = ByteBlock{} + packets[at + 1];
        const ByteBlock mask = ByteBlock{} + static_cast<uint8_t>(-static_cast<int32_t>(header >> 7));
        for (size_t half = 0; half < kBlockPixels / sizeof(ByteBlock); ++half) {
            ByteBlock raw;
            std::memcpy(&raw, packets + at + 1 + half * sizeof raw, sizeof raw);
            const ByteBlock value = (spread & mask) | (raw & ~mask);
            std::memcpy(to + half * sizeof value, &value, sizeof value);
        }
        at = next;
        to += pixels;
        remaining -= pixels;
        count += 1;
    }
    handle.read.packetCursor += at;
    handle.read.packetBytes -= static_cast<int32_t>(at);
    target = to;
    packetCount += count;
    return remaining;
}

// Rows whose 1-byte packets averaged at least this many pixels are decoded
// a block of 128 bytes a packet where the processor has AVX2; rows of
// shorter ones a block of 32 bytes, which writes a quarter of the bytes.
constexpr int32_t kLongPacketPixels = 16;

// Fills `row` with the carried pixels, then with packets; a packet that
// runs past the row's end leaves its surplus, at most 127 pixels, in
// carryBuffer. On failure the row is incomplete, the carry untouched, and
// the caller restores the stream. `row` is rowBuffer, with slack behind
// it, or a host's line, which gets no byte past its end. With kBlocks,
// rows of long 1-byte packets go through the AVX2 code.
template <int32_t kPixelBytes, bool kSlackBehind, bool kBlocks>
Status DecodeRleRow(IFFHandle &handle, uint8_t *row, bool &streamEnded) {
    const int32_t width = handle.width;
    const int32_t fromCarry = std::min(handle.read.carryPixels, width);
    std::memcpy(row, handle.read.carryBuffer, static_cast<size_t>(fromCarry) * kPixelBytes);
    if (handle.read.carryPixels > width) {
        // A packet longer than this row covers the next one too: keep the rest.
        handle.read.carryPixels -= width;
        std::memmove(handle.read.carryBuffer,
                     handle.read.carryBuffer + static_cast<size_t>(fromCarry) * kPixelBytes,
                     static_cast<size_t>(handle.read.carryPixels) * kPixelBytes);
        return Status::kOk;
    }
    uint8_t *target = row + static_cast<size_t>(fromCarry) * kPixelBytes;
    int32_t remaining = width - fromCarry;
    int32_t packetCount = 0;
    Packet packet{};
    while (remaining > 0) {
        if constexpr (kPixelBytes == 1) {
#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE
            if (kBlocks && handle.read.longBytePackets != 0) {
                const BytePacketsDecoded decoded = DecodeBytePacketsAvx2(
                    handle.read.packetCursor, handle.read.packetBytes, target, remaining);
                handle.read.packetCursor += decoded.bytes;
                handle.read.packetBytes -= decoded.bytes;
                target += decoded.pixels;
                remaining -= decoded.pixels;
                packetCount += decoded.packets;
            }
#endif
            remaining = DecodeSmallBytePackets<kSlackBehind>(handle, target, remaining, packetCount);
            if (remaining == 0) {
                break;
            }
        }
        Status status = BufferNextPacket(handle, streamEnded, packet);
        if (status != Status::kOk) {
            return status;
        }
        if (packet.pixels > remaining) {
            break;
        }
        if (packet.run) {
            FillRunOver<kPixelBytes, kSlackBehind>(target, packet.values, packet.pixels);
        } else {
            CopyOver<kSlackBehind>(target, packet.values, static_cast<size_t>(packet.pixels) * kPixelBytes);
        }
        ConsumePacket(handle, packet);
        target += static_cast<size_t>(packet.pixels) * kPixelBytes;
        remaining -= packet.pixels;
        packetCount += 1;
    }
    if constexpr (kBlocks) {
        // The next row is most likely alike.
        handle.read.longBytePackets = width - fromCarry >= kLongPacketPixels * (packetCount + 1) ? 1 : 0;
    }
    handle.read.carryPixels = 0;
    if (remaining == 0) {
        return Status::kOk;
    }
    // The row's last packet runs past its end: its surplus is carried. Only
    // this packet can leave one.
    const int32_t surplus = packet.pixels - remaining;
    if (packet.run) {
        FillRun<kPixelBytes>(target, packet.values, remaining);
        FillRun<kPixelBytes>(handle.read.carryBuffer, packet.values, surplus);
    } else {
        std::memcpy(target, packet.values, static_cast<size_t>(remaining) * kPixelBytes);
        std::memcpy(handle.read.carryBuffer, packet.values + static_cast<size_t>(remaining) * kPixelBytes,
                    static_cast<size_t>(surplus) * kPixelBytes);
    }
    handle.read.carryPixels = surplus;
    handle.read.carryPacketOffset = CursorOffset(handle);
    handle.read.carryPacketPixels = packet.pixels;
    ConsumePacket(handle, packet);
    return Status::kOk;
}

// After a seek to a row that starts inside a packet: that packet's pixels
// from pixelsTaken on become the carry, exactly what decoding the rows
// before would have left. Fails like a row, with the stream unchanged.
Status TakeRestOfPacket(IFFHandle &handle, bool &streamEnded) {
    Packet packet{};
    Status status = BufferNextPacket(handle, streamEnded, packet);
    if (status != Status::kOk) {
        return status;
    }
    // The packet was read before with more pixels than this; only a file
    // changed since can disagree with its checkpoint.
    if (handle.read.pixelsTaken >= packet.pixels) {
        return Status::kData;
    }
    const auto pixelBytes = static_cast<size_t>(handle.pixelBytes);
    const int32_t rest = packet.pixels - handle.read.pixelsTaken;
    for (int32_t i = 0; i < rest; ++i) {
        const int32_t from = packet.run ? 0 : handle.read.pixelsTaken + i;
        std::memcpy(handle.read.carryBuffer + i * pixelBytes, packet.values + from * pixelBytes, pixelBytes);
    }
    handle.read.carryPixels = rest;
    handle.read.carryPacketOffset = CursorOffset(handle);
    handle.read.carryPacketPixels = packet.pixels;
    handle.read.pixelsTaken = 0;
    ConsumePacket(handle, packet);
    return Status::kOk;
}

// The bytes of a packet, header included, from its header. A raw packet's
// header is its pixel count minus 1. Both lengths are at hand when the
// header arrives; the compiler is told that the kind cannot be predicted.
template <int32_t kPixelBytes>
[[nodiscard]] std::ptrdiff_t PacketLength(uint8_t header) {
    const std::ptrdiff_t run = 1 + kPixelBytes;
    const std::ptrdiff_t raw = run + kPixelBytes * static_cast<std::ptrdiff_t>(header);
    return __builtin_expect_with_probability((header & kRunPacket) != 0, 1, 0.5) ? run : raw;
}

// Moves the cursor over the packets that lie wholly within the valid bytes
// and within the `remaining` pixels of a row; returns the pixels still to
// pass. This loop is all a skipped row costs, and each packet's header waits
// for the length of the one before. A packet of one pixel value, a run or a
// raw packet of one pixel (a header below 1 as a signed byte), has the
// shortest length, so the header after it is loaded with its own and the
// two are passed in one step: where the step is taken the position after
// them waits only for the second header. A photo's packets are mostly such;
// at 8 to 24 bits this walk passes them in about three quarters of the time
// that one packet a step took (bench: seeking to the last row).
template <int32_t kPixelBytes>
[[nodiscard]] int32_t PassOverWholePackets(IFFHandle &handle, int32_t remaining) {
    constexpr std::ptrdiff_t kShortest = 1 + kPixelBytes;
    static_assert(kBufferSlackBytes >= kShortest, "the header after a shortest packet is loaded at once");
    const uint8_t *const packets = handle.read.packetCursor;
    const std::ptrdiff_t valid = handle.read.packetBytes;
    std::ptrdiff_t at = 0;
    while (at < valid) {
        // The second header may lie past the valid bytes, in the slack; it
        // counts only when the step ends within them, and so lies within.
        const uint8_t first = packets[at];
        const uint8_t second = packets[at + kShortest];
        // The header as a signed byte: below 1 for a run or a raw packet of
        // one pixel, else the raw packet's pixels after its first.
        const int32_t firstSigned = int32_t{first} - (first >= 0x80 ? 0x100 : 0);
        const bool firstShortest = firstSigned < 1;
        const std::ptrdiff_t secondLength = PacketLength<kPixelBytes>(second);
        const std::ptrdiff_t rawRest = std::ptrdiff_t{kPixelBytes} * std::ptrdiff_t{firstSigned};
        const std::ptrdiff_t after = firstShortest ? secondLength : rawRest;
        const std::ptrdiff_t next = at + kShortest + after;
        const int32_t pixels = PixelsOf(first) + (firstShortest ? PixelsOf(second) : 0);
        if (pixels > remaining || next > valid) {
            break;
        }
        at = next;
        remaining -= pixels;
    }
    // The row's last packets, one at a time.
    while (at < valid) {
        const uint8_t header = packets[at];
        const int32_t pixels = PixelsOf(header);
        const std::ptrdiff_t next = at + PacketLength<kPixelBytes>(header);
        if (pixels > remaining || next > valid) {
            break;
        }
        at = next;
        remaining -= pixels;
    }
    handle.read.packetCursor += at;
    handle.read.packetBytes -= static_cast<int32_t>(at);
    return remaining;
}

[[nodiscard]] int32_t PassOverWholePacketsOf(IFFHandle &handle, int32_t remaining) {
    switch (handle.pixelBytes) {
        case 1:
            return PassOverWholePackets<1>(handle, remaining);
        case 2:
            return PassOverWholePackets<2>(handle, remaining);
        case 3:
            return PassOverWholePackets<3>(handle, remaining);
        default:
            return PassOverWholePackets<4>(handle, remaining);
    }
}

// Walks over the packets of a row a seek skips, writing none of its pixels:
// only where the next row starts matters. A packet that runs past the row's
// end stays at the cursor with the pixels already passed counted in
// pixelsTaken, as a checkpoint would describe it. On failure the carry and
// pixelsTaken are untouched, and the caller restores the stream.
Status PassOverRow(IFFHandle &handle, bool &streamEnded) {
    int32_t remaining = handle.width;
    if (handle.read.carryPixels > remaining) {
        handle.read.carryPixels -= remaining;
        const auto pixelBytes = static_cast<size_t>(handle.pixelBytes);
        std::memmove(handle.read.carryBuffer,
                     handle.read.carryBuffer + static_cast<size_t>(remaining) * pixelBytes,
                     static_cast<size_t>(handle.read.carryPixels) * pixelBytes);
        return Status::kOk;
    }
    remaining -= handle.read.carryPixels;
    int32_t taken = handle.read.pixelsTaken;
    Packet packet{};
    while (remaining > 0) {
        if (taken == 0) {
            remaining = PassOverWholePacketsOf(handle, remaining);
            if (remaining == 0) {
                break;
            }
        }
        // A packet not wholly buffered, or one the row starts or ends inside.
        if (const Status status = BufferNextPacket(handle, streamEnded, packet); status != Status::kOk) {
            return status;
        }
        const int32_t left = packet.pixels - taken;
        // Only a file changed since its checkpoint was taken disagrees.
        if (left <= 0) {
            return Status::kData;
        }
        if (left > remaining) {
            // The row ends inside this packet, which stays at the cursor.
            taken += remaining;
            break;
        }
        ConsumePacket(handle, packet);
        remaining -= left;
        taken = 0;
    }
    handle.read.carryPixels = 0;
    handle.read.pixelsTaken = taken;
    return Status::kOk;
}

// True when the stream holds a byte past `end`: the file has grown there, or
// a read that failed there succeeds now. The file is left elsewhere, which
// the failed row has already marked for its next refill.
[[nodiscard]] bool StreamGoesOnPast(IFFHandle &handle, int64_t end) {
    uint8_t probe = 0;
    return SeekFile(handle, end, IFF_SEEK_SET) == Status::kOk &&
           ReadExactly(handle, &probe, 1) == Status::kOk;
}

}  // namespace

void ChooseRleDecoder(IFFHandle &handle) {
    ReadStream &stream = handle.read;
    stream.decodeRleRowIntoLine = nullptr;
    stream.longBytePackets = 0;
    switch (handle.pixelBytes) {
        case 1: {
#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE
            const RleRowDecoder avx2 = &DecodeRleRow<1, true, true>;
            const RleRowDecoder avx2IntoLine = &DecodeRleRow<1, false, true>;
#else
            const RleRowDecoder avx2 = nullptr;
            const RleRowDecoder avx2IntoLine = nullptr;
#endif
            stream.decodeRleRow =
                ChooseCode<RleRowDecoder>(handle.simdLevel, avx2, nullptr, &DecodeRleRow<1, true, false>);
            // 8-bit grey values and colour-map indices stored left to
            // right are the host's line as they stand.
            if (handle.bitsPerPixel == 8 && handle.leftToRight != 0) {
                stream.decodeRleRowIntoLine = ChooseCode<RleRowDecoder>(
                    handle.simdLevel, avx2IntoLine, nullptr, &DecodeRleRow<1, false, false>);
            }
            return;
        }
        case 2:
            stream.decodeRleRow = &DecodeRleRow<2, true, false>;
            return;
        case 3:
            stream.decodeRleRow = &DecodeRleRow<3, true, false>;
            return;
        default:
            // Opening admits no pixel wider than 4 bytes.
            stream.decodeRleRow = &DecodeRleRow<4, true, false>;
            return;
    }
}

void RestartPacketStream(IFFHandle &handle, int64_t packetOffset, int32_t pixelsTaken, int64_t windowStart) {
    handle.read.packetCursor = handle.read.packetBuffer;
    handle.read.packetBytes = 0;
    handle.read.carryPixels = 0;
    handle.read.pixelsTaken = pixelsTaken;
    handle.read.streamOffset = packetOffset;
    handle.read.windowStart = windowStart;
    handle.fileMoved = 0;
    handle.read.refillEnd = 0;
    handle.read.failedRowEnd = 0;
}

bool RestartInBuffer(IFFHandle &handle, int64_t packetOffset, int32_t pixelsTaken, int64_t bytesEnd) {
    ReadStream &stream = handle.read;
    const int64_t bufferStart = BufferStartOffset(handle);
    if (stream.windowStart != 0 || packetOffset < bufferStart || bytesEnd > stream.streamOffset) {
        return false;
    }
    // The file stays where it stood, behind the buffered bytes.
    stream.packetCursor = stream.packetBuffer + (packetOffset - bufferStart);
    stream.packetBytes = static_cast<int32_t>(stream.streamOffset - packetOffset);
    stream.carryPixels = 0;
    stream.pixelsTaken = pixelsTaken;
    stream.refillEnd = 0;
    stream.failedRowEnd = 0;
    return true;
}

namespace {

// A row of 1-byte pixels takes at most two bytes a pixel, in packets of
// one pixel each, and 127 bytes more when the last is a raw packet of 128.
[[nodiscard]] bool HoldsWholeByteRow(const IFFHandle &handle) {
    return handle.read.packetBytes >= 2 * handle.width + kPacketPixels;
}

// Decodes the next row into rowBuffer, or into `line` as FetchRleRow says,
// or with `deliver` false only passes over it; each leaves the stream where
// the next row starts.
Status AdvanceRow(IFFHandle &handle, bool deliver, uint8_t *line, bool &intoLine) {
    intoLine = false;
    // A row that failed is read again only once the stream goes on past
    // where it gave out, so a host that asks for every line of a cut file
    // costs one probe a line and not a rescan of the row's packets.
    if (handle.read.failedRowEnd != 0) {
        if (!StreamGoesOnPast(handle, handle.read.failedRowEnd)) {
            return Status::kRead;
        }
        handle.read.failedRowEnd = 0;
    }
    // The stream offset of the row's first packet. The carry needs no copy:
    // only the packet that completes a row changes it.
    int64_t rowOffset = CursorOffset(handle);

    bool streamEnded = false;
    // A row resumed at a checkpoint, whose end is known, reads its own bytes
    // only when it needs them, and none when they are buffered. Rows a seek
    // passes over fill the whole buffer: the walk to a far row makes a
    // quarter of the calls, and moves a quarter of the bytes left over to
    // the front, that refills of packetCapacity would.
    if (handle.read.packetBytes < handle.read.refillThreshold && handle.read.refillEnd == 0) {
        streamEnded =
            RefillPackets(handle, deliver ? handle.read.packetCapacity : handle.read.windowCapacity) == 0;
    }
    Status status = Status::kOk;
    if (!deliver) {
        status = PassOverRow(handle, streamEnded);
    } else {
        if (handle.read.pixelsTaken > 0) {
            status = TakeRestOfPacket(handle, streamEnded);
            rowOffset = CursorOffset(handle);
        }
        // Straight into the host's line only when no refill can be needed,
        // so that a row that fails leaves the line as it was.
        intoLine = status == Status::kOk && line != nullptr && handle.read.decodeRleRowIntoLine != nullptr &&
                   HoldsWholeByteRow(handle);
        if (intoLine) {
            status = handle.read.decodeRleRowIntoLine(handle, line, streamEnded);
        } else if (status == Status::kOk) {
            status = handle.read.decodeRleRow(handle, handle.rowBuffer, streamEnded);
        }
    }
    if (status != Status::kOk) {
        // The packets this row consumed may have left the buffer: read them
        // again from the row's first packet at the next refill.
        if (handle.read.streamOffset > rowOffset) {
            handle.read.failedRowEnd = handle.read.streamOffset;
        }
        handle.read.packetCursor = handle.read.packetBuffer;
        handle.read.packetBytes = 0;
        handle.read.streamOffset = rowOffset;
        MarkFileMoved(handle);
        return status;
    }
    handle.read.refillEnd = 0;
    RecordRowCheckpoint(handle);
    return Status::kOk;
}

}  // namespace

Status FetchRleRow(IFFHandle &handle, uint8_t *line, bool &intoLine) {
    return AdvanceRow(handle, true, line, intoLine);
}

Status SkipRleRow(IFFHandle &handle) {
    bool intoLine = false;
    return AdvanceRow(handle, false, nullptr, intoLine);
}

}  // namespace tgaiff
