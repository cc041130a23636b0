#include "write/pack_row.h"

#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/pixel_layouts.h"
#include "write/pack_row_x86.h"

namespace tgaiff {

namespace {

// Layouts that the file stores as the host sends them.
template <ptrdiff_t kPixelBytes>
void CopyRow(const uint8_t *hostLine, uint8_t *row, int32_t width) {
    std::memcpy(row, hostLine, static_cast<size_t>(width) * kPixelBytes);
}

template <typename Layout>
void PackRowWith(const uint8_t *hostLine, uint8_t *row, int32_t width) {
    layout::PackPixels<Layout>(hostLine, row, 0, width);
}

void LeaveRow(const uint8_t * /*hostLine*/, uint8_t * /*row*/, int32_t /*width*/) {}

// Modes 1 to 4 take three host samples per pixel; mode 0 the file's two bytes.
[[nodiscard]] RowConversion PortablePacking16(const IFFHandle &handle) {
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            return &CopyRow<layout::Raw16::kFileBytes>;
        case IFF_SAMPLES_UNSCALED:
            return &PackRowWith<layout::Rgb555<IFF_SAMPLES_UNSCALED>>;
        case IFF_SAMPLES_SHIFTED:
        case IFF_SAMPLES_REPLICATED:
            // Both keep a sample's top five bits.
            return &PackRowWith<layout::Rgb555<IFF_SAMPLES_SHIFTED>>;
        case IFF_SAMPLES_SCALED:
            return &PackRowWith<layout::Rgb555<IFF_SAMPLES_SCALED>>;
        default:
            return &LeaveRow;
    }
}

[[nodiscard]] RowConversion PortablePacking(const IFFHandle &handle) {
    // Grey and alpha are stored as the host sends them, whatever the sample mode.
    if (handle.colorType == IFF_COLOR_GRAYALPHA) {
        return &CopyRow<2>;
    }
    switch (handle.bitsPerPixel) {
        case 8:
            return &CopyRow<layout::Byte8::kFileBytes>;
        case 16:
            return PortablePacking16(handle);
        case 24:
            return &PackRowWith<layout::Bgr24>;
        case 32:
            return &PackRowWith<layout::Bgra32>;
        default:
            return &LeaveRow;
    }
}

}  // namespace

RowConversion RowPackingFor(const IFFHandle &handle, SimdLevel level) {
    return ChooseCode(level, X86RowPacking(handle), PortablePacking(handle));
}

void ChooseRowPacking(IFFHandle &handle) {
    handle.convertRow = RowPackingFor(handle, handle.simdLevel);
}

}  // namespace tgaiff
