#include "write/rle_compact.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/tga_format.h"
#include "write/neighbour_marks.h"
#include "write/rle_encode.h"

namespace tgaiff {

namespace {

// The costs of the 128 positions after the one being decided, and a few
// more, indexed by position modulo the ring's size.
constexpr int32_t kRing = 256;
constexpr int32_t kRingMask = kRing - 1;

// Over a stretch at least this long a closed form decides each position
// faster than the general step does.
constexpr int32_t kLongStretch = 2 * kPacketPixels;

// All bits set when `condition` holds, else none: a select without a branch.
[[nodiscard]] int32_t MaskWhen(bool condition) {
    return -static_cast<int32_t>(condition);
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
// bytes for pixels i to width - 1; the search keeps g(i) = cost(i) + i P,
// in which a raw packet from i to k costs g(k) + 1. The best raw packet is
// the least g over the next 128 positions. Positions are taken in blocks of
// 128 from multiples of 128, so that window is the part of i's block above
// i, whose least g is kept as i goes down, and the start of the block above,
// whose least g up to each position is made once per block: two loads and
// no branch a position. Where pixel i starts a stretch of equal pixels the
// longest run is the best run, since cost never grows towards the row's end.
// Each position's choice is the header of the packet that starts there;
// ties go to the longer packet, so packets stay few.
template <int32_t kPixelBytes>
class ShortestPackets {
public:
    ShortestPackets(int32_t width, uint8_t *headers) : headers_(headers) {
        for (int32_t k = 0; k < kRing; ++k) {
            g_[k] = kBeyond;
        }
        g_[width & kRingMask] = width * kPixelBytes;
        Rebase(width - 1);
    }

    // Decides position i, whose run would end at runStop (i + 1: none).
    void Step(int32_t i, int32_t runStop) {
        if ((i & kBlockMask) == kBlockMask) {
            Rebase(i);
        }
        const int32_t j = i & kBlockMask;
        const bool above = aboveG_[j] <= nearG_;
        const int32_t rawEnd = above ? aboveK_[j] : nearK_;
        int32_t best = (above ? aboveG_[j] : nearG_) + 1;
        auto header = static_cast<uint8_t>(rawEnd - i - 1);
        const int32_t run = g_[runStop & kRingMask] + 1 - (runStop - i - 1) * kPixelBytes;
        if (runStop - i >= 2 && (run < best || (run == best && runStop > rawEnd))) {
            best = run;
            header = static_cast<uint8_t>(kRunPacket | (runStop - i - 1));
        }
        g_[i & kRingMask] = best;
        headers_[i] = header;
        if (best < nearG_) {
            nearG_ = best;
            nearK_ = i;
        }
    }

    // Positions first to runEnd - 128 of a stretch of equal pixels that ends
    // at runEnd, whose last 127 positions are decided: each starts a run of
    // 128, as no shorter run and no raw packet from it can cost less.
    void LongRun(int32_t first, int32_t runEnd) {
        const int32_t last = runEnd - kPacketPixels;
        const int32_t positions = last - first + 1;
        std::memset(headers_ + first, kRunPacket | kPacketCountBits, static_cast<size_t>(positions));
        int32_t g[kKept];
        const int32_t count = std::min(kKept, positions);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t runs = (last - (first + j)) / kPacketPixels + 1;
            const int32_t landing = first + j + kPacketPixels * runs;
            g[j] = g_[landing & kRingMask] + runs * (1 + kPixelBytes) - kPacketPixels * runs * kPixelBytes;
        }
        Restart(first, g, count);
    }

    // Positions first to end - 1, none of which starts a run: from each the
    // best is raw packets up to some k in end to end + 127, 128 pixels at a
    // time and the rest in the last, and which k depends only on the
    // distance to end modulo 128.
    void LongRaw(int32_t first, int32_t end) {
        // From i, d = end - i before end and r = 128 ceil(d / 128) - d: a k
        // up to end + r takes ceil(d / 128) packets, a later one one more.
        int32_t laterG[kPacketPixels + 1];
        int32_t laterK[kPacketPixels + 1];
        laterG[kPacketPixels] = kBeyond;
        laterK[kPacketPixels] = end;
        for (int32_t j = kPacketPixels - 1; j >= 0; --j) {
            const int32_t g = g_[(end + j) & kRingMask];
            const bool better = g < laterG[j + 1];
            laterG[j] = better ? g : laterG[j + 1];
            laterK[j] = better ? end + j : laterK[j + 1];
        }
        int32_t bestG[kPacketPixels] = {};
        int32_t bestK[kPacketPixels] = {};
        int32_t nearG = kBeyond;
        int32_t nearK = end;
        for (int32_t r = 0; r < kPacketPixels; ++r) {
            if (g_[(end + r) & kRingMask] <= nearG) {
                nearG = g_[(end + r) & kRingMask];
                nearK = end + r;
            }
            const bool later = r + 1 < kPacketPixels && 1 + laterG[r + 1] < nearG;
            bestG[r] = later ? 1 + laterG[r + 1] : nearG;
            bestK[r] = later ? laterK[r + 1] : nearK;
        }
        // More than 128 positions before end every k is over 128 pixels
        // away: the chain starts with a raw packet of 128.
        const int32_t near = end - kPacketPixels;
        std::memset(headers_ + first, kPacketCountBits, static_cast<size_t>(near - first));
        for (int32_t i = near; i < end; ++i) {
            const int32_t r = (i - end) & kBlockMask;
            headers_[i] = static_cast<uint8_t>(std::min(bestK[r] - i, kPacketPixels) - 1);
        }
        int32_t g[kKept];
        const int32_t count = std::min(kKept, end - first);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t d = end - first - j;
            g[j] = (d + kPacketPixels - 1) / kPacketPixels + bestG[(-d) & kBlockMask];
        }
        Restart(first, g, count);
    }

private:
    static constexpr int32_t kBlockMask = kPacketPixels - 1;
    // g of no position: past the row's end, and larger than any real one.
    static constexpr int32_t kBeyond = INT32_MAX / 4;
    // After a closed form the positions first to first + 254 can still be
    // looked at: those of first - 1's block above it and of the block above.
    static constexpr int32_t kKept = 2 * kPacketPixels - 1;

    // The window's two parts for i, from the g of i's block above i and of
    // the block above that.
    void Rebase(int32_t i) {
        const int32_t blockTop = i | kBlockMask;
        nearG_ = kBeyond;
        nearK_ = blockTop + 1;
        for (int32_t k = blockTop; k > i; --k) {
            if (g_[k & kRingMask] < nearG_) {
                nearG_ = g_[k & kRingMask];
                nearK_ = k;
            }
        }
        int32_t leastG = kBeyond;
        int32_t leastK = blockTop + 1;
        for (int32_t j = 0; j < kPacketPixels; ++j) {
            const int32_t k = blockTop + 1 + j;
            if (g_[k & kRingMask] <= leastG) {
                leastG = g_[k & kRingMask];
                leastK = k;
            }
            aboveG_[j] = leastG;
            aboveK_[j] = leastK;
        }
    }

    // After a closed form: g of positions first to first + count - 1, then
    // the window of first - 1.
    void Restart(int32_t first, const int32_t *g, int32_t count) {
        for (int32_t j = 0; j < count; ++j) {
            g_[(first + j) & kRingMask] = g[j];
        }
        Rebase(first - 1);
    }

    uint8_t *headers_;
    int32_t g_[kRing];
    int32_t nearG_ = kBeyond;  // least g above i in i's block, and where
    int32_t nearK_ = 0;
    int32_t aboveG_[kPacketPixels];  // least g of the block above, up to each of its positions
    int32_t aboveK_[kPacketPixels];
};

// The bits of positions i, i - 1, ... from bit 63 down: at most 64, fewer
// near the row's start (the missing ones read as `fill`).
[[nodiscard]] uint64_t BitsDownFrom(const uint64_t *bits, int32_t i, bool fill) {
    const int32_t word = i >> 6;
    const int32_t shift = 63 - (i & 63);
    uint64_t window = bits[word] << shift;
    if (shift != 0) {
        const uint64_t below = word > 0 ? bits[word - 1] : (fill ? ~uint64_t{0} : 0);
        window |= below >> (64 - shift);
    }
    return window;
}

// Decides every position from the row's end, a stretch of one kind at a
// time, then writes the packets from the row's start. The headers are kept
// in the last `width` bytes of the packet buffer, which the packets written
// before them never reach.
// Writes one packet of `count` pixels from pixel `start` and returns the
// end of the packets.
template <int32_t kPixelBytes>
[[nodiscard]] uint8_t *PutPacket(uint8_t *out, const uint8_t *row, int32_t start, int32_t count, bool run) {
    const uint8_t *pixels = row + static_cast<ptrdiff_t>(start) * kPixelBytes;
    *out++ = static_cast<uint8_t>(run ? kRunPacket | (count - 1) : count - 1);
    const size_t bytes = run ? kPixelBytes : static_cast<size_t>(count) * kPixelBytes;
    // Short packets move 32 bytes, into and out of the slack.
    std::memcpy(out, pixels, 32);
    if (bytes > 32) {
        std::memcpy(out, pixels, bytes);
    }
    return out + bytes;
}

// At 2 bytes a pixel and more every stretch of equal pixels is best as few
// runs as hold it: as raw pixels it would cost at least as much as its runs
// and the header they save. What lies between runs is then raw packets of
// 128 pixels and the rest, and no search is needed. The one exception is a
// stretch of 128 k + 1 pixels, whose last pixel may join a raw packet beside
// it for no header: -1 then, and the search decides the row.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t EncodeRunsAndRaw(const uint8_t *row, int32_t width, const uint64_t *equal,
                                       uint8_t *packets) {
    uint8_t *out = packets;
    for (int32_t s = 0; s < width;) {
        if (BitAt(equal, s)) {
            int32_t run = 1;
            for (int32_t more = kPacketPixels; more == kPacketPixels; run += more) {
                more = MarkedFrom(equal, s + run - 1);
            }
            if (run > kPacketPixels && run % kPacketPixels == 1) {
                return -1;
            }
            const int32_t end = s + run;
            for (; s < end; s += kPacketPixels) {
                out = PutPacket<kPixelBytes>(out, row, s, std::min(kPacketPixels, end - s), true);
            }
            s = end;
            continue;
        }
        // Up to the next run, or the row's end.
        int32_t end = s;
        for (uint64_t marks = MarksFrom(equal, end); marks == 0 && end < width;
             marks = MarksFrom(equal, end)) {
            end += 64;
        }
        end = std::min(width, end + std::countr_zero(MarksFrom(equal, end)));
        for (; s < end; s += kPacketPixels) {
            out = PutPacket<kPixelBytes>(out, row, s, std::min(kPacketPixels, end - s), false);
        }
        s = end;
    }
    return static_cast<int32_t>(out - packets);
}

// At 1 byte a pixel a run of 2 costs what its pixels cost raw, so whether
// it pays depends on its neighbours, and the search runs from the row's
// start. After pixel e - 1 it keeps, of the parses of pixels 0 to e - 1 with
// the fewest bytes b, the one whose last raw packet has the most room r left
// (0 after a run): any other parse is no shorter from there on, but for
// starting a new raw packet, which this one can do for the same header. Both
// go into one number, y = 128 b - r; as (b, 0) is as good as (b + 1, 128), a
// raw pixel always adds 129, and the least y is the best parse. The best run
// ending at e starts at the earliest pixel it can, since fewer pixels never
// take more bytes. Each end keeps the header of its last packet; the walk
// back from the row's end puts every packet's header at its start, folding
// each run of 2 into a raw packet beside it (the same bytes, one header less).
constexpr int32_t kRawPixel = kPacketPixels + 1;

// y after a run from a parse of y: b + 2 bytes and no room.
[[nodiscard]] constexpr int32_t AfterRun(int32_t y) {
    return ((y + kPacketPixels - 1) & -kPacketPixels) + 2 * kPacketPixels;
}

// The search at one end at a time, for narrow rows and runs longer than a
// packet. Its choices are masks (0 or all ones), not branches: which way
// each goes depends on the pixels.
struct GreySteps {
    int32_t y = 0;         // of pixels 0 to e - 1
    int32_t runStart = 0;  // of the stretch of equal pixels that holds e - 1
    int32_t runY = 0;      // after a run from runStart
    int32_t ys[kRing];     // y of the last 256 ends

    void Step(const uint8_t *row, uint8_t *headers, int32_t e) {
        // Added to a run's y where there is none.
        constexpr int32_t kNoRun = 1 << 28;
        const int32_t equal = -static_cast<int32_t>(row[e - 1] == row[e - 2]);
        runStart = e - 1 + ((runStart - (e - 1)) & equal);
        // A run longer than a packet ends in one of 128 from e - 128.
        const int32_t longRun = MaskWhen(e - runStart > kPacketPixels);
        const int32_t lastRunY = AfterRun(ys[(e - kPacketPixels) & kRingMask]);
        // runY still belongs to this stretch where there is a run.
        const int32_t bestRunY = runY + ((lastRunY - runY) & longRun) + (~equal & kNoRun);
        runY = AfterRun(y) + ((runY - AfterRun(y)) & equal);
        const int32_t rawY = y + kRawPixel;
        y = std::min(rawY, bestRunY);
        const int32_t run = MaskWhen(bestRunY < rawY);
        const int32_t rawHeader = (y - 1) & kPacketCountBits;
        const int32_t runHeader = kRunPacket | (std::min(e - runStart, kPacketPixels) - 1);
        headers[e] = static_cast<uint8_t>(rawHeader ^ ((rawHeader ^ runHeader) & run));
        ys[e & kRingMask] = y;
    }
};

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kByteIndices = 0x0706050403020100u;
constexpr uint64_t kLow7 = 0x7F * kEveryByte;

// Headers of a stretch are put 16 at a time, so up to 15 past its end, where
// the next stretch's overwrite them: most stretches take one store.
constexpr int32_t kHeaderStore = 16;

inline void PutHeaders(uint8_t *headers, int32_t at, uint64_t low, uint64_t high) {
    std::memcpy(headers + at, &low, sizeof low);
    std::memcpy(headers + at + 8, &high, sizeof high);
}

// headers[e] = (c + e) & 127 for e = from to `to`: the headers of raw packets.
inline void PutRawHeaders(uint8_t *headers, int32_t from, int32_t to, int32_t c) {
    uint64_t low = (static_cast<uint64_t>((c + from) & kPacketCountBits) * kEveryByte + kByteIndices) & kLow7;
    uint64_t high = (low + 8 * kEveryByte) & kLow7;
    PutHeaders(headers, from, low, high);
    for (int32_t e = from + kHeaderStore; e <= to; e += kHeaderStore) {
        low = (low + 16 * kEveryByte) & kLow7;
        high = (high + 16 * kEveryByte) & kLow7;
        PutHeaders(headers, e, low, high);
    }
}

// headers[e] = the run from `start` to e, for e = from to `to` (at most
// start + 128). A byte past a run's longest may carry into the ones above
// it, which are past it too.
inline void PutRunHeaders(uint8_t *headers, int32_t from, int32_t to, int32_t start) {
    uint64_t low = static_cast<uint64_t>(kRunPacket | (from - start - 1)) * kEveryByte + kByteIndices;
    uint64_t high = low + 8 * kEveryByte;
    PutHeaders(headers, from, low, high);
    for (int32_t e = from + kHeaderStore; e <= to; e += kHeaderStore) {
        low += 16 * kEveryByte;
        high += 16 * kEveryByte;
        PutHeaders(headers, e, low, high);
    }
}

// Rows this wide and more take the search a stretch at a time, whose
// headers may reach 15 bytes past the row's end.
constexpr int32_t kStretchWidth = 16;

template <bool kVector>
[[nodiscard]] int32_t EncodeGreyShortest(const uint8_t *row, int32_t width, uint8_t *packets) {
    const bool stretches = width >= kStretchWidth;
    // The last header of each end 0 to width, then of each packet's start.
    uint8_t *headers = packets + static_cast<ptrdiff_t>(4) * width + kEncoderSlackBytes - (width + 1) -
                       (stretches ? kHeaderStore - 1 : 0);
    GreySteps steps;
    if (!stretches) {
        std::fill(steps.ys, steps.ys + kRing, 0);
        steps.y = kRawPixel;
        steps.runY = AfterRun(0);
        steps.ys[1] = steps.y;
        headers[1] = 0;
        for (int32_t e = 2; e <= width; ++e) {
            steps.Step(row, headers, e);
        }
    } else {
        uint64_t bits[kMarkWords];
        MarkNeighbours<1, kVector ? SimdLevel::kSsse3 : SimdLevel::kPortable, false>(row, width, bits,
                                                                                     nullptr);
        // Between stretches of equal pixels every pixel is raw; in one of
        // 2 to 128 pixels from s, y after s + 1 is raw and after s + 2 the
        // better of raw and a run, and every later one is the run from s.
        int32_t y = 0;     // of pixels 0 to done - 1
        int32_t done = 0;  // pixels decided
        // The stretches from the marks a word at a time: a stretch's marks
        // run from a start (a mark after none) to an end (a mark before
        // none), found with bit scans of words kept at hand.
        int32_t open = -1;  // the start of a stretch that goes on into the next word
        const int32_t words = (width + 63) / 64;
        for (int32_t k = 0; k < words; ++k) {
            const uint64_t marks = bits[k];
            const uint64_t below = k > 0 ? bits[k - 1] >> 63 : 0;
            uint64_t starts = marks & ~((marks << 1) | below);
            uint64_t ends = marks & ~((marks >> 1) | (bits[k + 1] << 63));
            const int32_t base = 64 * k;
            for (; ends != 0; ends &= ends - 1) {
                int32_t s = open;
                if (open >= 0) {
                    open = -1;
                } else {
                    s = base + std::countr_zero(starts);
                    starts &= starts - 1;
                }
                const int32_t pixels = base + std::countr_zero(ends) + 2 - s;
                PutRawHeaders(headers, done + 1, s + 1, y - 1 - done);
                y += kRawPixel * (s + 1 - done);
                const int32_t sY = y - kRawPixel;
                if (pixels <= kPacketPixels) {
                    const int32_t runY = AfterRun(sY);
                    const int32_t rawY = sY + 2 * kRawPixel;
                    PutRunHeaders(headers, s + 2, s + pixels, s);
                    headers[s + 2] =
                        static_cast<uint8_t>(runY < rawY ? kRunPacket | 1 : (rawY - 1) & kPacketCountBits);
                    // Masks: how long a stretch is depends on the pixels.
                    const int32_t pair = -static_cast<int32_t>(pixels == 2);
                    const int32_t least = std::min(runY, rawY);
                    y = runY + ((least - runY) & pair);
                } else {
                    std::fill(steps.ys, steps.ys + kRing, 0);
                    steps.y = y;
                    steps.runStart = s;
                    steps.runY = AfterRun(sY);
                    steps.ys[(s + 1) & kRingMask] = y;
                    for (int32_t e = s + 2; e <= s + pixels; ++e) {
                        steps.Step(row, headers, e);
                    }
                    y = steps.y;
                }
                done = s + pixels;
            }
            if (starts != 0) {
                open = base + std::countr_zero(starts);
            }
        }
        if (done < width) {
            PutRawHeaders(headers, done + 1, width, y - 1 - done);
        }
    }
    // Back from the row's end; `pending` is the packet from pendingStart to
    // pendingEnd, not yet put, which the one before it may join. The
    // packets' headers go from the top down, last first, above every end
    // still to be read, so that the packets are then written without
    // following one header to the next.
    int32_t pendingEnd = width;
    int32_t pending = headers[width];
    int32_t pendingStart = width - (pending & kPacketCountBits) - 1;
    int32_t put = width;
    constexpr int32_t kPair = kRunPacket | 1;
    while (pendingStart > 0) {
        const int32_t before = headers[pendingStart];
        const int32_t beforePixels = (before & kPacketCountBits) + 1;
        // One a run of 2 and the other raw, in one packet.
        if (((before == kPair && pending < kRunPacket) || (pending == kPair && before < kRunPacket)) &&
            pendingEnd - pendingStart + beforePixels <= kPacketPixels) {
            pendingStart -= beforePixels;
            pending = pendingEnd - pendingStart - 1;
            continue;
        }
        headers[put--] = static_cast<uint8_t>(pending);
        pendingEnd = pendingStart;
        pending = before;
        pendingStart -= beforePixels;
    }
    headers[put] = static_cast<uint8_t>(pending);
    uint8_t *out = packets;
    // Runs and raw packets alike move 32 bytes and more only past 32: which
    // one comes next depends on the pixels.
    for (const uint8_t *pixels = row; put <= width; ++put) {
        const uint8_t header = headers[put];
        const int32_t count = (header & kPacketCountBits) + 1;
        const int32_t bytes = (header & kRunPacket) != 0 ? 1 : count;
        *out = header;
        std::memcpy(out + 1, pixels, 32);
        for (int32_t moved = 32; moved < bytes; moved += 32) {
            std::memcpy(out + 1 + moved, pixels + moved, 32);
        }
        out += 1 + bytes;
        pixels += count;
    }
    return static_cast<int32_t>(out - packets);
}

template <int32_t kPixelBytes, bool kVector>
[[nodiscard]] int32_t EncodeRowCompact(const uint8_t *row, int32_t width, uint8_t *packets) {
    uint8_t *headers = packets + static_cast<ptrdiff_t>(4 * kPixelBytes) * width + kEncoderSlackBytes - width;
    uint64_t bits[kMarkWords];
    MarkNeighbours<kPixelBytes, kVector ? SimdLevel::kSsse3 : SimdLevel::kPortable, false>(row, width, bits,
                                                                                           nullptr);
    // Its packets lie below the headers' place, where the search starts afresh.
    if (const int32_t bytes = EncodeRunsAndRaw<kPixelBytes>(row, width, bits, packets); bytes >= 0) {
        return bytes;
    }
    ShortestPackets<kPixelBytes> packetsFrom(width, headers);
    for (int32_t i = width - 1; i >= 0;) {
        const bool equal = BitAt(bits, i);
        // The stretch's length from one scan of the bits below i; the
        // positions before the row read as the other kind, so it stops there.
        const uint64_t other = equal ? ~BitsDownFrom(bits, i, false) : BitsDownFrom(bits, i, true);
        const int32_t first = other != 0 ? i + 1 - std::countl_zero(other) : StretchStart(bits, i, equal);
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
            packetsFrom.LongRaw(first, i + 1);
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
        out = PutPacket<kPixelBytes>(out, row, s, count, (header & kRunPacket) != 0);
        s += count;
    }
    return static_cast<int32_t>(out - packets);
}

template <int32_t kPixelBytes>
[[nodiscard]] RleRowEncoder CompactOf(SimdLevel level) {
    return ChooseCode<RleRowEncoder>(level, &EncodeRowCompact<kPixelBytes, true>,
                                     &EncodeRowCompact<kPixelBytes, false>);
}

}  // namespace

RleRowEncoder CompactRleEncoderFor(int32_t pixelBytes, SimdLevel level) {
    switch (pixelBytes) {
        case 1:
            return ChooseCode<RleRowEncoder>(level, &EncodeGreyShortest<true>, &EncodeGreyShortest<false>);
        case 2:
            return CompactOf<2>(level);
        case 3:
            return CompactOf<3>(level);
        default:
            return CompactOf<4>(level);
    }
}

}  // namespace tgaiff
