#include "write/rle_compact.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/tga_format.h"
#include "write/rle_encode.h"
#include "write/rle_encode_x86.h"

namespace tgaiff {

namespace {

// The costs of the 128 positions after the one being decided, and a few
// more, indexed by position modulo the ring's size.
constexpr int32_t kRing = 256;
constexpr int32_t kRingMask = kRing - 1;

// Over a stretch at least this long a closed form decides each position
// faster than the general step does.
constexpr int32_t kLongStretch = 2 * kPacketPixels;

// Words of equality bits for the widest row.
constexpr int32_t kBitWords = (65535 + 63) / 64;

template <int32_t kPixelBytes>
[[nodiscard]] uint32_t PixelWord(const uint8_t *pixel) {
    uint32_t word = 0;
    std::memcpy(&word, pixel, sizeof word);
    return kPixelBytes == 4 ? word : word & ((uint32_t{1} << (8 * kPixelBytes)) - 1);
}

// Bit i set when pixel i equals pixel i + 1 and both are in the row: where
// a run can start.
template <int32_t kPixelBytes, bool kVector>
void MarkEqualNeighbours(const uint8_t *row, int32_t width, uint64_t *bits) {
    std::fill(bits, bits + (width + 63) / 64, uint64_t{0});
    int32_t i = 0;
#if TGAIFF_X86_SIMD
    if constexpr (kVector) {
        // Blocks of 16 start at multiples of 16, so none straddles a word.
        for (; i + 16 <= width; i += 16) {
            uint32_t unlike = 0;
            const uint32_t same =
                NeighbourBits16<kPixelBytes>(row + static_cast<ptrdiff_t>(i) * kPixelBytes, unlike);
            bits[i >> 6] |= static_cast<uint64_t>(same) << (i & 63);
        }
    }
#endif
    for (; i < width; ++i) {
        const uint8_t *pixel = row + static_cast<ptrdiff_t>(i) * kPixelBytes;
        const bool same = PixelWord<kPixelBytes>(pixel) == PixelWord<kPixelBytes>(pixel + kPixelBytes);
        bits[i >> 6] |= static_cast<uint64_t>(same) << (i & 63);
    }
    // The zero pixel behind the row extends no run.
    bits[(width - 1) >> 6] &= ~(uint64_t{1} << ((width - 1) & 63));
}

[[nodiscard]] bool BitAt(const uint64_t *bits, int32_t i) {
    return ((bits[i >> 6] >> (i & 63)) & 1) != 0;
}

// The first position of the stretch of positions up to `i` whose bits are
// all `value`.
[[nodiscard]] int32_t StretchStart(const uint64_t *bits, int32_t i, bool value) {
    int32_t word = i >> 6;
    uint64_t below = ~uint64_t{0} >> (63 - (i & 63));
    for (;;) {
        const uint64_t other = (value ? ~bits[word] : bits[word]) & below;
        if (other != 0) {
            return 64 * word + 63 - std::countl_zero(other) + 1;
        }
        if (word == 0) {
            return 0;
        }
        word -= 1;
        below = ~uint64_t{0};
    }
}

// The shortest packets of a row, found from its end. cost(i) is the fewest
// bytes for pixels i to width - 1, and g(i) = cost(i) + i P. From pixel i a
// raw packet to k costs g(k) + 1 - i P, so the best raw packet is the least
// g over the next 128 positions, a window minimum kept in `queue_`; where
// pixel i starts a stretch of equal pixels the longest run is the best run,
// since cost never grows towards the row's end. Each position's choice is
// the header of the packet that starts there.
template <int32_t kPixelBytes>
class ShortestPackets {
public:
    ShortestPackets(int32_t width, uint8_t *headers) : headers_(headers) {
        cost_[width & kRingMask] = 0;
        queue_[tail_++ & kRingMask] = width;
    }

    // Decides position i, whose run would end at runStop (i + 1: none).
    void Step(int32_t i, int32_t runStop) {
        while (queue_[head_ & kRingMask] > i + kPacketPixels) {
            ++head_;
        }
        const int32_t rawEnd = queue_[head_ & kRingMask];
        int32_t best = Weighted(rawEnd) + 1 - i * kPixelBytes;
        auto header = static_cast<uint8_t>(rawEnd - i - 1);
        // Ties go to the longer packet, so packets stay few.
        const int32_t runCost = cost_[runStop & kRingMask] + 1 + kPixelBytes;
        if (runStop - i >= 2 && (runCost < best || (runCost == best && runStop > rawEnd))) {
            best = runCost;
            header = static_cast<uint8_t>(kRunPacket | (runStop - i - 1));
        }
        cost_[i & kRingMask] = best;
        headers_[i] = header;
        Push(i);
    }

    // Positions first to runEnd - 128 of a stretch of equal pixels that ends
    // at runEnd, whose last 127 positions are decided: each starts a run of
    // 128, as no shorter run and no raw packet from it can cost less.
    void LongRun(int32_t first, int32_t runEnd) {
        const int32_t last = runEnd - kPacketPixels;
        std::memset(headers_ + first, kRunPacket | kPacketCountBits, static_cast<size_t>(last - first + 1));
        int32_t costs[kPacketPixels];
        for (int32_t j = 0; j < kPacketPixels; ++j) {
            const int32_t runs = (last - (first + j)) / kPacketPixels + 1;
            costs[j] = runs * (1 + kPixelBytes) + cost_[(first + j + kPacketPixels * runs) & kRingMask];
        }
        Restart(first, costs);
    }

    // Positions first to end - 1, none of which starts a run: from each the
    // best is raw packets up to some k in end to end + 127, 128 pixels at a
    // time and the rest in the last, and which k depends only on the
    // distance to end modulo 128.
    void LongRaw(int32_t first, int32_t end, int32_t width) {
        int32_t bestG[kPacketPixels];
        int32_t bestK[kPacketPixels];
        const int32_t reach = std::min(kPacketPixels, width - end + 1);
        // From i, d = end - i before end and r = 128 ceil(d / 128) - d: a k
        // up to end + r takes ceil(d / 128) packets, a later one one more.
        int32_t suffixG[kPacketPixels + 1];
        int32_t suffixK[kPacketPixels + 1];
        suffixG[reach] = INT32_MAX / 2;
        suffixK[reach] = end;
        for (int32_t j = reach - 1; j >= 0; --j) {
            const bool better = Weighted(end + j) < suffixG[j + 1];
            suffixG[j] = better ? Weighted(end + j) : suffixG[j + 1];
            suffixK[j] = better ? end + j : suffixK[j + 1];
        }
        int32_t prefixG = INT32_MAX / 2;
        int32_t prefixK = end;
        for (int32_t r = 0; r < kPacketPixels; ++r) {
            if (r < reach && Weighted(end + r) <= prefixG) {
                prefixG = Weighted(end + r);
                prefixK = end + r;
            }
            const bool later = r + 1 < reach && 1 + suffixG[r + 1] < prefixG;
            bestG[r] = later ? 1 + suffixG[r + 1] : prefixG;
            bestK[r] = later ? suffixK[r + 1] : prefixK;
        }
        // More than 128 positions before end every k is over 128 pixels
        // away: the chain starts with a raw packet of 128.
        const int32_t near = end - kPacketPixels;
        std::memset(headers_ + first, kPacketCountBits, static_cast<size_t>(near - first));
        for (int32_t i = near; i < end; ++i) {
            const int32_t r = (i - end) & (kPacketPixels - 1);
            headers_[i] = static_cast<uint8_t>(std::min(bestK[r] - i, kPacketPixels) - 1);
        }
        int32_t costs[kPacketPixels];
        for (int32_t j = 0; j < kPacketPixels; ++j) {
            const int32_t i = first + j;
            const int32_t d = end - i;
            const int32_t r = (i - end) & (kPacketPixels - 1);
            costs[j] = (d + kPacketPixels - 1) / kPacketPixels + bestG[r] - i * kPixelBytes;
        }
        Restart(first, costs);
    }

private:
    [[nodiscard]] int32_t Weighted(int32_t k) const { return cost_[k & kRingMask] + k * kPixelBytes; }

    void Push(int32_t i) {
        const int32_t mine = Weighted(i);
        while (tail_ != head_ && Weighted(queue_[(tail_ - 1) & kRingMask]) > mine) {
            --tail_;
        }
        queue_[tail_++ & kRingMask] = i;
    }

    // After a closed form: the costs of positions first to first + 127,
    // which are all the positions before first can reach, and the window
    // of first - 1 made from them.
    void Restart(int32_t first, const int32_t *costs) {
        for (int32_t j = 0; j < kPacketPixels; ++j) {
            cost_[(first + j) & kRingMask] = costs[j];
        }
        head_ = 0;
        tail_ = 0;
        for (int32_t j = kPacketPixels - 1; j >= 0; --j) {
            Push(first + j);
        }
    }

    uint8_t *headers_;
    int32_t cost_[kRing];
    int32_t queue_[kRing];  // positions of the window, largest first, g not falling
    int32_t head_ = 0;
    int32_t tail_ = 0;
};

// Decides every position from the row's end, a stretch of one kind at a
// time, then writes the packets from the row's start. The headers are kept
// in the last `width` bytes of the packet buffer, which the packets written
// before them never reach.
template <int32_t kPixelBytes, bool kVector>
[[nodiscard]] int32_t EncodeRowCompact(const uint8_t *row, int32_t width, uint8_t *packets) {
    uint8_t *headers = packets + static_cast<ptrdiff_t>(4 * kPixelBytes) * width + kEncoderSlackBytes - width;
    uint64_t bits[kBitWords];
    MarkEqualNeighbours<kPixelBytes, kVector>(row, width, bits);
    ShortestPackets<kPixelBytes> packetsFrom(width, headers);
    for (int32_t i = width - 1; i >= 0;) {
        const bool equal = BitAt(bits, i);
        const int32_t first = StretchStart(bits, i, equal);
        if (equal) {
            // Pixels first to i + 1 are equal; i + 1 was decided before.
            const int32_t runEnd = i + 2;
            const bool long_ = runEnd - first >= kLongStretch;
            const int32_t stop = long_ ? runEnd - kPacketPixels + 1 : first;
            for (int32_t p = i; p >= stop; --p) {
                packetsFrom.Step(p, std::min(runEnd, p + kPacketPixels));
            }
            if (long_) {
                packetsFrom.LongRun(first, runEnd);
            }
        } else if (i + 1 - first >= kLongStretch) {
            packetsFrom.LongRaw(first, i + 1, width);
        } else {
            for (int32_t p = i; p >= first; --p) {
                packetsFrom.Step(p, p + 1);
            }
        }
        i = first - 1;
    }
    uint8_t *out = packets;
    for (int32_t s = 0; s < width;) {
        const uint8_t header = headers[s];
        const int32_t count = (header & kPacketCountBits) + 1;
        const uint8_t *start = row + static_cast<ptrdiff_t>(s) * kPixelBytes;
        *out++ = header;
        const size_t bytes =
            (header & kRunPacket) != 0 ? kPixelBytes : static_cast<size_t>(count) * kPixelBytes;
        // Short packets move 32 bytes, into and out of the slack.
        if (bytes <= 32) {
            std::memcpy(out, start, 32);
        } else {
            std::memcpy(out, start, bytes);
        }
        out += bytes;
        s += count;
    }
    return static_cast<int32_t>(out - packets);
}

template <int32_t kPixelBytes>
[[nodiscard]] RleRowEncoder CompactOf(SimdLevel level) {
    constexpr bool kHasVector = kPixelBytes <= 3;
    return ChooseCode<RleRowEncoder>(level, kHasVector ? &EncodeRowCompact<kPixelBytes, kHasVector> : nullptr,
                                     &EncodeRowCompact<kPixelBytes, false>);
}

}  // namespace

RleRowEncoder CompactRleEncoderFor(int32_t pixelBytes, SimdLevel level) {
    switch (pixelBytes) {
        case 1:
            return CompactOf<1>(level);
        case 2:
            return CompactOf<2>(level);
        case 3:
            return CompactOf<3>(level);
        default:
            return CompactOf<4>(level);
    }
}

}  // namespace tgaiff
