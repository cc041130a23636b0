#include "write/pack_row.h"

#include <cstring>

namespace tgaiff {

namespace {

void CopyRow(const IFFHandle &handle, const uint8_t *hostLine) {
    std::memcpy(handle.rowBuffer, hostLine, static_cast<size_t>(handle.fileRowBytes));
}

// A TGA 16-bit pixel is a little-endian word: bit 15 attribute, then 5 bits
// each of red, green and blue.
void StoreWord555(uint8_t *at, uint32_t red5, uint32_t green5, uint32_t blue5) {
    const uint32_t word = (red5 << 10) | (green5 << 5) | blue5;
    at[0] = static_cast<uint8_t>(word & 0xFF);
    at[1] = static_cast<uint8_t>(word >> 8);
}

// Modes 1 to 3 take three host samples per pixel; mode 0 the file's two bytes.
void PackRow16(const IFFHandle &handle, const uint8_t *hostLine) {
    uint8_t *row = handle.rowBuffer;
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            CopyRow(handle, hostLine);
            return;
        case IFF_SAMPLES_UNSCALED:
            for (int32_t i = 0; i < handle.width; ++i, hostLine += 3, row += 2) {
                StoreWord555(row, hostLine[0] & 31u, hostLine[1] & 31u, hostLine[2] & 31u);
            }
            return;
        case IFF_SAMPLES_SHIFTED:
        case IFF_SAMPLES_REPLICATED:
            for (int32_t i = 0; i < handle.width; ++i, hostLine += 3, row += 2) {
                StoreWord555(row, hostLine[0] >> 3u, hostLine[1] >> 3u, hostLine[2] >> 3u);
            }
            return;
        default:
            return;
    }
}

// TGA stores true-colour samples blue first; alpha, when present, stays last.
template <int32_t kBytesPerPixel>
void PackRowBgr(const IFFHandle &handle, const uint8_t *hostLine) {
    uint8_t *row = handle.rowBuffer;
    for (int32_t i = 0; i < handle.width; ++i, hostLine += kBytesPerPixel, row += kBytesPerPixel) {
        row[0] = hostLine[2];
        row[1] = hostLine[1];
        row[2] = hostLine[0];
        if constexpr (kBytesPerPixel == 4) {
            row[3] = hostLine[3];
        }
    }
}

void LeaveRow(const IFFHandle & /*handle*/, const uint8_t * /*hostLine*/) {}

}  // namespace

void ChooseRowPacking(IFFHandle &handle) {
    switch (handle.bitsPerPixel) {
        case 8:
            handle.packRow = CopyRow;
            return;
        case 16:
            handle.packRow = PackRow16;
            return;
        case 24:
            handle.packRow = PackRowBgr<3>;
            return;
        case 32:
            handle.packRow = PackRowBgr<4>;
            return;
        default:
            handle.packRow = LeaveRow;
            return;
    }
}

void PackRow(const IFFHandle &handle, const uint8_t *hostLine) {
    handle.packRow(handle, hostLine);
}

}  // namespace tgaiff
