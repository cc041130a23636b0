#include "read/unpack_row.h"

#include <cstddef>
#include <cstring>

#include "frame/code_choice.h"
#include "frame/pixel_layouts.h"
#include "read/unpack_row_x86.h"

namespace tgaiff {

namespace {

template <typename Layout>
void UnpackLeftToRight(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    layout::UnpackPixels<Layout, false>(row, hostLine, 0, width);
}

// The stored row runs right to left: its first pixel is the line's last.
template <typename Layout>
void UnpackRightToLeft(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    layout::UnpackPixels<Layout, true>(row, hostLine, 0, width);
}

// Layouts that the host receives as stored, in the stored order.
template <ptrdiff_t kPixelBytes>
void CopyRow(const uint8_t *row, uint8_t *hostLine, int32_t width) {
    std::memcpy(hostLine, row, static_cast<size_t>(width) * kPixelBytes);
}

// Depths and modes without a host layout leave the line as it was.
void LeaveLineUntouched(const uint8_t * /*row*/, uint8_t * /*hostLine*/, int32_t /*width*/) {}

template <typename Layout>
[[nodiscard]] RowConversion ConversionOf(const IFFHandle &handle) {
    return handle.leftToRight != 0 ? &UnpackLeftToRight<Layout> : &UnpackRightToLeft<Layout>;
}

// A copy where the stored order is the host's.
template <typename Layout>
[[nodiscard]] RowConversion CopyOrConversionOf(const IFFHandle &handle) {
    return handle.leftToRight != 0 ? &CopyRow<Layout::kFileBytes> : &UnpackRightToLeft<Layout>;
}

[[nodiscard]] RowConversion ConversionOf16(const IFFHandle &handle) {
    // Only grey images with alpha have 16-bit pixels and four samples.
    if (handle.colorType == IFF_COLOR_RGBA) {
        return ConversionOf<layout::GreyAlpha16>(handle);
    }
    switch (handle.sampleMode) {
        case IFF_SAMPLES_RAW:
            return CopyOrConversionOf<layout::Raw16>(handle);
        case IFF_SAMPLES_UNSCALED:
            return ConversionOf<layout::Rgb555<IFF_SAMPLES_UNSCALED>>(handle);
        case IFF_SAMPLES_SHIFTED:
            return ConversionOf<layout::Rgb555<IFF_SAMPLES_SHIFTED>>(handle);
        case IFF_SAMPLES_REPLICATED:
            return ConversionOf<layout::Rgb555<IFF_SAMPLES_REPLICATED>>(handle);
        case IFF_SAMPLES_SCALED:
            return ConversionOf<layout::Rgb555<IFF_SAMPLES_SCALED>>(handle);
        default:
            return &LeaveLineUntouched;
    }
}

[[nodiscard]] RowConversion PortableConversion(const IFFHandle &handle) {
    switch (handle.bitsPerPixel) {
        case 8:
            return CopyOrConversionOf<layout::Byte8>(handle);
        case 16:
            return ConversionOf16(handle);
        case 24:
            return ConversionOf<layout::Bgr24>(handle);
        case 32:
            return ConversionOf<layout::Bgra32>(handle);
        default:
            return &LeaveLineUntouched;
    }
}

}  // namespace

RowConversion RowConversionFor(const IFFHandle &handle, SimdLevel level) {
    return ChooseCode(level, X86RowConversion(handle), PortableConversion(handle));
}

void ChooseRowConversion(IFFHandle &handle) {
    handle.convertRow = RowConversionFor(handle, handle.simdLevel);
}

}  // namespace tgaiff
