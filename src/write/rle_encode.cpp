#include "write/rle_encode.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tgaiff {

namespace {

// A TGA packet holds 1 to 128 pixels; runs and raw packets here stop at 127.
constexpr int32_t kMaxPacketPixels = 127;
constexpr uint8_t kRunPacket = 0x80;

// A pixel of up to 4 bytes as one word, its bytes in memory order and the
// unused ones 0, so that two pixels compare in one step.
template <int32_t kPixelBytes>
[[nodiscard]] uint32_t PixelWord(const uint8_t *pixel) {
    uint32_t word = 0;
    std::memcpy(&word, pixel, kPixelBytes);
    return word;
}

// The word's bytes that no pixel byte occupies, set to 0xFF.
template <int32_t kPixelBytes>
constexpr uint32_t kUnusedBytes = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{
    0, static_cast<uint8_t>(kPixelBytes > 1 ? 0 : 0xFF), static_cast<uint8_t>(kPixelBytes > 2 ? 0 : 0xFF),
    static_cast<uint8_t>(kPixelBytes > 3 ? 0 : 0xFF)});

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

// One forward pass: a run of equal pixels where there is one, otherwise a raw
// packet of pixels that differ from their successor in every byte. The
// successor of the last pixel is the zero pixel that follows the row in
// rowBuffer, so it never extends a run but can end a raw packet.
template <int32_t kPixelBytes>
[[nodiscard]] int32_t EncodeRow(const uint8_t *row, int32_t width, uint8_t *packets) {
    const auto pixel = [row](int32_t i) {
        return PixelWord<kPixelBytes>(row + static_cast<ptrdiff_t>(i) * kPixelBytes);
    };
    uint8_t *out = packets;
    int32_t s = 0;
    while (s < width) {
        const uint32_t first = pixel(s);
        int32_t run = 1;
        while (run < kMaxPacketPixels && s + run < width && pixel(s + run) == first) {
            ++run;
        }
        const uint8_t *start = row + static_cast<ptrdiff_t>(s) * kPixelBytes;
        if (run >= 2) {
            *out++ = static_cast<uint8_t>(kRunPacket | (run - 1));
            std::memcpy(out, start, kPixelBytes);
            out += kPixelBytes;
            s += run;
            continue;
        }
        int32_t raw = 0;
        uint32_t current = first;
        while (raw < kMaxPacketPixels && s + raw < width) {
            const uint32_t successor = pixel(s + raw + 1);
            if (!AreWhollyDifferent<kPixelBytes>(current, successor)) {
                break;
            }
            current = successor;
            ++raw;
        }
        if (raw == 0) {
            raw = 1;
        }
        *out++ = static_cast<uint8_t>(raw - 1);
        const auto rawBytes = static_cast<size_t>(raw) * kPixelBytes;
        std::memcpy(out, start, rawBytes);
        out += rawBytes;
        s += raw;
    }
    return static_cast<int32_t>(out - packets);
}

}  // namespace

int32_t EncodeRleRow(const IFFHandle &handle, uint8_t *packets) {
    // One choice a row: the comparisons below are specialised for the size.
    switch (handle.bitsPerPixel / 8) {
        case 1:
            return EncodeRow<1>(handle.rowBuffer, handle.width, packets);
        case 2:
            return EncodeRow<2>(handle.rowBuffer, handle.width, packets);
        case 3:
            return EncodeRow<3>(handle.rowBuffer, handle.width, packets);
        default:
            return EncodeRow<4>(handle.rowBuffer, handle.width, packets);
    }
}

}  // namespace tgaiff
