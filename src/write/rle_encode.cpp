#include "write/rle_encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/tga_format.h"
#include "write/rle_compact.h"
#include "write/rle_encode_x86.h"

namespace tgaiff {

namespace {

// A TGA packet holds 1 to 128 pixels; runs and raw packets here stop at 127.
constexpr int32_t kMaxPacketPixels = kPacketPixels - 1;

// The word's bytes that pixel bytes occupy, and those they do not.
template <int32_t kPixelBytes>
constexpr uint32_t UsedBytesOf() {
    static_assert(kPixelBytes >= 1 && kPixelBytes <= 4, "a pixel fits a word");
    std::array<uint8_t, 4> bytes{};
    for (int32_t i = 0; i < kPixelBytes; ++i) {
        bytes[static_cast<size_t>(i)] = 0xFF;
    }
    return std::bit_cast<uint32_t>(bytes);
}
template <int32_t kPixelBytes>
constexpr uint32_t kUsedBytes = UsedBytesOf<kPixelBytes>();
template <int32_t kPixelBytes>
constexpr uint32_t kUnusedBytes = ~kUsedBytes<kPixelBytes>;

// A pixel of up to 4 bytes as one word, its bytes in memory order and the
// unused ones 0, so that two pixels compare in one step. One 4-byte load:
// the zero pixel behind the row keeps it inside rowBuffer.
template <int32_t kPixelBytes>
[[nodiscard]] uint32_t PixelWord(const uint8_t *pixel) {
    uint32_t word = 0;
    std::memcpy(&word, pixel, sizeof word);
    return word & kUsedBytes<kPixelBytes>;
}

// True when no byte of the word is 0 (the carries of the subtraction reach
// bit 7 of a byte exactly when some byte is 0).
[[nodiscard]] constexpr bool HasNoZeroByte(uint32_t word) {
    return ((word - 0x01010101u) & ~word & 0x80808080u) == 0;
}

// Pixels that differ in every byte position.
template <int32_t kPixelBytes>
[[nodiscard]] bool AreWhollyDifferent(uint32_t a, uint32_t b) {
    return HasNoZeroByte((a ^ b) | kUnusedBytes<kPixelBytes>);
}

// For 64 pixels a word, bit j of a word telling whether pixel 64 w + j is
// equal to its successor, and whether it wholly differs from it. Bits of
// pixels past the row are 0, and so is the last pixel's equality bit: a run
// never passes the row's end. Kept for a window of words around the pixel
// being encoded, each word computed once.
template <int32_t kPixelBytes, bool kVector>
class NeighbourMasks {
public:
    NeighbourMasks(const uint8_t *row, int32_t width) : row_(row), width_(width) {
        for (int32_t k = 0; k < kWords; ++k) {
            Compute(k, k);
        }
    }

    // Moves the window on until pixel s lies in its first word; s never
    // goes back.
    void Reach(int32_t s) {
        while (s >= 64 * (base_ + 1)) {
            for (int32_t k = 1; k < kWords; ++k) {
                equal_[k - 1] = equal_[k];
                different_[k - 1] = different_[k];
            }
            base_ += 1;
            Compute(kWords - 1, base_ + kWords - 1);
        }
    }

    // Below, s lies in the window's first word.
    [[nodiscard]] bool EqualsSuccessor(int32_t s) const { return ((equal_[0] >> (s - 64 * base_)) & 1) != 0; }

    // Consecutive equal successors from pixel s on, at most `limit`.
    [[nodiscard]] int32_t EqualFrom(int32_t s, int32_t limit) const { return OnesFrom(equal_, s, limit); }

    // Consecutive wholly different successors from pixel s on, at most `limit`.
    [[nodiscard]] int32_t DifferentFrom(int32_t s, int32_t limit) const {
        return OnesFrom(different_, s, limit);
    }

private:
    // A packet of at most 127 pixels from a pixel of the window's first word
    // ends inside its first three words.
    static constexpr int32_t kWords = 4;

    void Compute(int32_t slot, int32_t word) {
        uint64_t equal = 0;
        uint64_t different = 0;
        const int32_t first = 64 * word;
        const int32_t end = std::min(width_, first + 64);
        int32_t i = first;
#if TGAIFF_X86_SIMD
        if constexpr (kVector) {
            for (; i + 16 <= end; i += 16) {
                uint32_t unlike = 0;
                const uint32_t same =
                    NeighbourBits16<kPixelBytes>(row_ + static_cast<ptrdiff_t>(i) * kPixelBytes, unlike);
                equal |= static_cast<uint64_t>(same) << (i - first);
                different |= static_cast<uint64_t>(unlike) << (i - first);
            }
        }
#endif
        if (i < end) {
            uint32_t current = PixelWord<kPixelBytes>(row_ + static_cast<ptrdiff_t>(i) * kPixelBytes);
            for (; i < end; ++i) {
                // The successor of the last pixel is the zero pixel behind the row.
                const uint32_t next =
                    PixelWord<kPixelBytes>(row_ + static_cast<ptrdiff_t>(i + 1) * kPixelBytes);
                equal |= static_cast<uint64_t>(current == next) << (i - first);
                different |= static_cast<uint64_t>(AreWhollyDifferent<kPixelBytes>(current, next))
                             << (i - first);
                current = next;
            }
        }
        if (first < end && end == width_) {
            equal &= ~(uint64_t{1} << (end - 1 - first));
        }
        equal_[slot] = equal;
        different_[slot] = different;
    }

    [[nodiscard]] int32_t OnesFrom(const uint64_t *mask, int32_t s, int32_t limit) const {
        int32_t bit = s - 64 * base_;
        int32_t count = 0;
        while (count < limit) {
            // Ones of the mask from `bit` on are trailing zeros here.
            const uint64_t zeros = ~mask[bit >> 6] >> (bit & 63);
            if (zeros != 0) {
                count += std::countr_zero(zeros);
                break;
            }
            count += 64 - (bit & 63);
            bit += 64 - (bit & 63);
        }
        return std::min(count, limit);
    }

    const uint8_t *row_;
    int32_t width_;
    int32_t base_ = 0;
    uint64_t equal_[kWords];
    uint64_t different_[kWords];
};

// One forward pass: a run of equal pixels where there is one, otherwise a raw
// packet of pixels that differ from their successor in every byte. The
// successor of the last pixel is the zero pixel that follows the row in
// rowBuffer, so it never extends a run but can end a raw packet.
template <int32_t kPixelBytes, bool kVector>
[[nodiscard]] int32_t EncodeRow(const uint8_t *row, int32_t width, uint8_t *packets) {
    NeighbourMasks<kPixelBytes, kVector> masks(row, width);
    uint8_t *out = packets;
    int32_t s = 0;
    while (s < width) {
        const uint8_t *start = row + static_cast<ptrdiff_t>(s) * kPixelBytes;
        masks.Reach(s);
        if (masks.EqualsSuccessor(s)) {
            const int32_t run = 1 + masks.EqualFrom(s, kMaxPacketPixels - 1);
            *out++ = static_cast<uint8_t>(kRunPacket | (run - 1));
            std::memcpy(out, start, kPixelBytes);
            out += kPixelBytes;
            s += run;
            continue;
        }
        const int32_t raw = std::max(1, masks.DifferentFrom(s, kMaxPacketPixels));
        *out++ = static_cast<uint8_t>(raw - 1);
        const auto rawBytes = static_cast<size_t>(raw) * kPixelBytes;
        // Short packets move 32 bytes, into and out of the slack behind
        // the packets and the row.
        static_assert(kEncoderSlackBytes >= 32, "a short copy moves 32 bytes");
        if (rawBytes <= 32) {
            std::memcpy(out, start, 32);
        } else {
            std::memcpy(out, start, rawBytes);
        }
        out += rawBytes;
        s += raw;
    }
    return static_cast<int32_t>(out - packets);
}

// The encoder for a pixel size, in both forms; the comparisons are
// specialised for each. Only pixels of 1 to 3 bytes have vector code.
template <int32_t kPixelBytes>
[[nodiscard]] RleRowEncoder EncoderOf(SimdLevel level) {
    constexpr bool kHasVector = kPixelBytes <= 3;
    return ChooseCode<RleRowEncoder>(level, kHasVector ? &EncodeRow<kPixelBytes, kHasVector> : nullptr,
                                     &EncodeRow<kPixelBytes, false>);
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
            // Writing handles have no wider pixel; 4 bytes serve the tests.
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
