#include "write/pack_row.h"

#include <cstring>

#include "write/pack_row_x86.h"
#include "write/pixel_packing.h"

namespace tgaiff {

namespace {

void CopyRow(const IFFHandle &handle, const uint8_t *hostLine) {
    std::memcpy(handle.rowBuffer, hostLine, static_cast<size_t>(handle.fileRowBytes));
}

template <typename Layout>
void PackRowWith(const IFFHandle &handle, const uint8_t *hostLine) {
    packing::PackPixels<Layout>(hostLine, handle.rowBuffer, 0, handle.width);
}

void LeaveRow(const IFFHandle & /*handle*/, const uint8_t * /*hostLine*/) {}

// Modes 1 to 3 take three host samples per pixel; mode 0 the file's two bytes.
[[nodiscard]] RowPacker PortablePacker16(const IFFHandle &handle) {
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            return &CopyRow;
        case IFF_SAMPLES_UNSCALED:
            return &PackRowWith<packing::Word555Unscaled>;
        case IFF_SAMPLES_SHIFTED:
        case IFF_SAMPLES_REPLICATED:
            return &PackRowWith<packing::Word555Shifted>;
        default:
            return &LeaveRow;
    }
}

[[nodiscard]] RowPacker PortablePacker(const IFFHandle &handle) {
    switch (handle.bitsPerPixel) {
        case 8:
            return &CopyRow;
        case 16:
            return PortablePacker16(handle);
        case 24:
            return &PackRowWith<packing::Bgr24>;
        case 32:
            return &PackRowWith<packing::Bgra32>;
        default:
            return &LeaveRow;
    }
}

}  // namespace

RowPacker RowPackerFor(const IFFHandle &handle, SimdLevel level) {
#if TGAIFF_X86_SIMD
    if (level >= SimdLevel::kSsse3) {
        if (RowPacker fast = X86RowPacker(handle); fast != nullptr) {
            return fast;
        }
    }
#else
    (void)level;
#endif
    return PortablePacker(handle);
}

void ChooseRowPacking(IFFHandle &handle) {
    handle.packRow = RowPackerFor(handle, handle.simdLevel);
}

void PackRow(const IFFHandle &handle, const uint8_t *hostLine) {
    handle.packRow(handle, hostLine);
}

}  // namespace tgaiff
