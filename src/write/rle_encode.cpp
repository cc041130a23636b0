#include "write/rle_encode.h"

#include <cstring>

namespace tgaiff {

namespace {

// A TGA packet holds 1 to 128 pixels; runs and raw packets here stop at 127.
constexpr int32_t kMaxPacketPixels = 127;
constexpr uint8_t kRunPacket = 0x80;

[[nodiscard]] bool AreEqual(const uint8_t *a, const uint8_t *b, int32_t bytes) {
    return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

[[nodiscard]] bool AreWhollyDifferent(const uint8_t *a, const uint8_t *b, int32_t bytes) {
    for (int32_t k = 0; k < bytes; ++k) {
        if (a[k] == b[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One forward pass: a run of equal pixels where there is one, otherwise a raw
// packet of pixels that differ from their successor in every byte. The
// successor of the last pixel is the zero pixel that follows the row in
// rowBuffer, so it never extends a run but can end a raw packet.
int32_t EncodeRleRow(const IFFHandle &handle, uint8_t *packets) {
    const int32_t pixelBytes = handle.bitsPerPixel / 8;
    const int32_t width = handle.width;
    const uint8_t *row = handle.rowBuffer;
    auto pixel = [row, pixelBytes](int32_t i) { return row + static_cast<size_t>(i) * pixelBytes; };

    uint8_t *out = packets;
    int32_t s = 0;
    while (s < width) {
        int32_t run = 1;
        while (run < kMaxPacketPixels && s + run < width &&
               AreEqual(pixel(s + run - 1), pixel(s + run), pixelBytes)) {
            ++run;
        }
        if (run >= 2) {
            *out++ = static_cast<uint8_t>(kRunPacket | (run - 1));
            std::memcpy(out, pixel(s), static_cast<size_t>(pixelBytes));
            out += pixelBytes;
            s += run;
            continue;
        }
        int32_t raw = 0;
        while (raw < kMaxPacketPixels && s + raw < width &&
               AreWhollyDifferent(pixel(s + raw), pixel(s + raw + 1), pixelBytes)) {
            ++raw;
        }
        if (raw == 0) {
            raw = 1;
        }
        *out++ = static_cast<uint8_t>(raw - 1);
        const auto rawBytes = static_cast<size_t>(raw) * pixelBytes;
        std::memcpy(out, pixel(s), rawBytes);
        out += rawBytes;
        s += raw;
    }
    return static_cast<int32_t>(out - packets);
}

}  // namespace tgaiff
