#include "frame/handle.h"

namespace tgaiff {

namespace {

// Host bytes of one pixel: four samples for every image read with alpha
// (grey with alpha too), the grey and alpha bytes for grey with alpha
// written; 16-bit pixels otherwise travel as their two file bytes in the
// raw mode and as three samples in every other mode.
int32_t HostBytesPerPixel(int32_t colorType, int32_t bitsPerPixel, int32_t sampleMode) {
    if (colorType == IFF_COLOR_RGBA) {
        return 4;
    }
    if (colorType == IFF_COLOR_GRAYALPHA) {
        return 2;
    }
    switch (bitsPerPixel) {
        case 16:
            return sampleMode == IFF_SAMPLES_RAW ? 2 : 3;
        case 24:
            return 3;
        case 32:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

// The line size is the true number of bytes one host line occupies, so a host
// that sizes its lines by it never overflows them. width is at most 65535,
// so the product stays far inside 32 bits.
void ComputeLineBytes(IFFHandle &handle) {
    handle.lineBytes =
        handle.width * HostBytesPerPixel(handle.colorType, handle.bitsPerPixel, handle.sampleMode);
}

}  // namespace tgaiff
