#include "write/rle_encode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/tga_format.h"
#include "write/neighbour_marks.h"
#include "write/rle_compact.h"

namespace tgaiff {

namespace {

// A TGA packet holds 1 to 128 pixels; runs and raw packets here stop at 127.
constexpr int32_t kMaxPacketPixels = kPacketPixels - 1;

// One forward pass: a run of equal pixels where there is one, otherwise a raw
// packet of pixels that differ from their successor in every byte. The
// successor of the last pixel is the zero pixel that follows the row in
// rowBuffer, so it never extends a run but can end a raw packet. The marks
// of the whole row come first; here each packet is its length from a bit
// scan and a copy of 32 bytes unless it is longer.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t EncodeByScans(const uint8_t *row, int32_t width, const uint64_t *equal,
                                    const uint64_t *different, uint8_t *packets) {
    uint8_t *out = packets;
    static_assert(kEncoderSlackBytes >= 32, "a short copy moves 32 bytes");
    for (int32_t s = 0; s < width;) {
        const uint8_t *start = row + static_cast<ptrdiff_t>(s) * kPixelBytes;
        if (((equal[s >> 6] >> (s & 63)) & 1) != 0) {
            const int32_t run = 1 + std::min(MarkedFrom(equal, s), kMaxPacketPixels - 1);
            *out++ = static_cast<uint8_t>(kRunPacket | (run - 1));
            std::memcpy(out, start, kPixelBytes);
            out += kPixelBytes;
            s += run;
            continue;
        }
        const int32_t raw = std::max(1, std::min(MarkedFrom(different, s), kMaxPacketPixels));
        const auto bytes = static_cast<size_t>(raw) * kPixelBytes;
        *out++ = static_cast<uint8_t>(raw - 1);
        // Into and out of the slack behind the packets and the row.
        std::memcpy(out, start, 32);
        if (bytes > 32) {
            std::memcpy(out, start, bytes);
        }
        out += bytes;
        s += raw;
    }
    return static_cast<int32_t>(out - packets);
}

// True when some word of marks is all ones: a stretch of at least 127
// marked pixels holds a whole word, so without one no packet is cut at 127.
[[nodiscard]] bool HoldsFullWord(const uint64_t *marks, int32_t width) {
    uint64_t all = ~uint64_t{0};
    for (int32_t w = 0; w < (width + 63) / 64; ++w) {
        all = marks[w] == ~uint64_t{0} ? 0 : all;
    }
    return all == 0;
}

// Where no packet reaches 127 pixels, where each packet starts follows from
// the marks alone, 64 pixels at a time: a pixel that is not wholly
// different from its successor starts a packet (a run, or a raw packet that
// the standard rule ends before it), and so does one whose predecessor is
// such a pixel; a pixel inside a run starts none, and the pixel after a run
// starts one. The packets are then the spans between starts, found with bit
// scans, so one packet no longer waits for the length of the one before.
template <int32_t kPixelBytes, bool kVector>
[[nodiscard]] int32_t EncodeByStarts(const uint8_t *row, int32_t width, const uint64_t *equal,
                                     const uint64_t *different, uint8_t *packets) {
    uint8_t *out = packets;
    int32_t start = 0;
    // Whether the packet at start is a run: its first pixel's mark, taken
    // from the word at hand when the packet before it ends.
    uint32_t run = static_cast<uint32_t>(equal[0] & 1);
    // A packet without a branch on its kind, which a photo's packets
    // alternate between at random: the header, 32 bytes into and out of the
    // slack behind the packets and the row, and the end moved past one
    // pixel for a run, all of them for a raw packet. Only raw packets of
    // more than 32 bytes copy again.
    const auto emit = [&](int32_t end, uint32_t nextRun) {
        const int32_t count = end - start;
        const uint8_t *pixels = row + static_cast<ptrdiff_t>(start) * kPixelBytes;
        *out = static_cast<uint8_t>((run << 7) | static_cast<uint32_t>(count - 1));
        std::memcpy(out + 1, pixels, 32);
        const int32_t stored = count - ((count - 1) & -static_cast<int32_t>(run));
        const auto bytes = static_cast<size_t>(stored) * kPixelBytes;
        if (bytes > 32) {
            std::memcpy(out + 1, pixels, bytes);
        }
        out += 1 + bytes;
        start = end;
        run = nextRun;
    };
    const int32_t words = (width + 63) / 64;
    uint64_t differentBefore = 0;  // the marks of the word before, 0 before the row
    uint64_t equalBefore = 0;
    for (int32_t w = 0; w < words; ++w) {
        const uint64_t d = different[w];
        const uint64_t e = equal[w];
        const uint64_t dShifted = (d << 1) | (differentBefore >> 63);
        const uint64_t eShifted = (e << 1) | (equalBefore >> 63);
        const uint64_t eShifted2 = (e << 2) | (equalBefore >> 62);
        uint64_t starts = (~(d & dShifted) & ~eShifted) | (eShifted2 & ~eShifted);
        if (w == 0) {
            starts &= ~uint64_t{1};  // the row's first packet is open already
        }
        if (w == words - 1 && (width & 63) != 0) {
            starts &= (uint64_t{1} << (width & 63)) - 1;
        }
        if ((e | run) == 0) {
            // Raw packets alone, as most words of a photo hold: each is its
            // header and its pixels, and the next one is raw too. Positions
            // as pointer-sized numbers, which need no widening.
            const ptrdiff_t base = ptrdiff_t{64} * w;
            ptrdiff_t from = start;
#if TGAIFF_X86_SIMD
            if (kVector && base + 64 <= width) {
                // The open packet's pixels before the word, which a word of
                // other packets leaves to the packet's end; then the word's
                // packets, pixels in blocks and headers in their places,
                // and the open packet's header, which ends at the word's
                // first start. The word's last packet is open then.
                const uint8_t *open = row + from * kPixelBytes;
                const ptrdiff_t openBytes = (base - from) * kPixelBytes;
                std::memcpy(out + 1, open, 32);
                if (openBytes > 32) {
                    std::memcpy(out + 1, open, static_cast<size_t>(openBytes));
                }
                uint8_t *last =
                    SpreadRawWord<kPixelBytes>(row + base * kPixelBytes, starts, out + 1 + openBytes);
                if (starts != 0) {
                    *out = static_cast<uint8_t>(base + std::countr_zero(starts) - from - 1);
                    out = last;
                    from = base + 63 - std::countl_zero(starts);
                    starts = 0;
                }
            }
#endif
            for (; starts != 0; starts &= starts - 1) {
                const ptrdiff_t end = base + std::countr_zero(starts);
                const ptrdiff_t count = end - from;
                const uint8_t *pixels = row + from * kPixelBytes;
                *out = static_cast<uint8_t>(count - 1);
                std::memcpy(out + 1, pixels, 32);
                const ptrdiff_t bytes = count * kPixelBytes;
                if (bytes > 32) {
                    std::memcpy(out + 1, pixels, static_cast<size_t>(bytes));
                }
                out += 1 + bytes;
                from = end;
            }
            start = static_cast<int32_t>(from);
        } else {
            for (; starts != 0; starts &= starts - 1) {
                const int32_t bit = std::countr_zero(starts);
                emit(64 * w + bit, static_cast<uint32_t>((e >> bit) & 1));
            }
        }
        differentBefore = d;
        equalBefore = e;
    }
    emit(width, 0);
    return static_cast<int32_t>(out - packets);
}

template <int32_t kPixelBytes, SimdLevel kLevel>
[[nodiscard]] int32_t EncodeRow(const uint8_t *row, int32_t width, uint8_t *packets) {
    uint64_t equal[kMarkWords];
    uint64_t different[kMarkWords];
    MarkNeighbours<kPixelBytes, kLevel, true>(row, width, equal, different);
    if (HoldsFullWord(equal, width) || HoldsFullWord(different, width)) {
        return EncodeByScans<kPixelBytes>(row, width, equal, different, packets);
    }
    return EncodeByStarts<kPixelBytes, kLevel >= SimdLevel::kSsse3>(row, width, equal, different, packets);
}

// The encoder for a pixel size, in each form; the comparisons are
// specialised for each. The AVX2 form is there when its file was compiled
// for AVX2.
template <int32_t kPixelBytes>
[[nodiscard]] RleRowEncoder EncoderOf(SimdLevel level) {
#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE
    const RleRowEncoder avx2 = &EncodeRow<kPixelBytes, SimdLevel::kAvx2>;
#else
    const RleRowEncoder avx2 = nullptr;
#endif
    return ChooseCode<RleRowEncoder>(level, avx2, &EncodeRow<kPixelBytes, SimdLevel::kSsse3>,
                                     &EncodeRow<kPixelBytes, SimdLevel::kPortable>);
}

}  // namespace

RleRowEncoder RleEncoderFor(int32_t pixelBytes, SimdLevel level) {
    switch (pixelBytes) {
        case 1:
            return EncoderOf<1>(level);
        case 2:
            return EncoderOf<2>(level);
        case 3:
            return EncoderOf<3>(level);
        default:
            return EncoderOf<4>(level);
    }
}

Status ChoosePacketRule(IFFHandle &handle, int32_t value) {
    // Every row of a file follows one rule, so the choice comes before the first.
    if (IsReadingHandle(handle) || handle.compression != IFF_COMPRESS_RLE || handle.currentLine != 0 ||
        (value != static_cast<int32_t>(PacketRule::kStandard) &&
         value != static_cast<int32_t>(PacketRule::kCompact))) {
        return Status::kParam;
    }
    handle.write.packetRule = static_cast<PacketRule>(value);
    ChooseRleEncoder(handle);
    return Status::kOk;
}

void ChooseRleEncoder(IFFHandle &handle) {
    const int32_t pixelBytes = handle.bitsPerPixel / 8;
    handle.write.encodeRleRow = handle.write.packetRule == PacketRule::kCompact
                                    ? CompactRleEncoderFor(pixelBytes, handle.simdLevel)
                                    : RleEncoderFor(pixelBytes, handle.simdLevel);
}

}  // namespace tgaiff
