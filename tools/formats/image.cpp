/*
 * Sets an image's geometry and obtains its pixel buffer, reporting a size beyond the address range
 * or a failed allocation as a failure.
 */
#include "formats/image.h"

#include <cstdint>
#include <new>

namespace tgaiff::tool {

bool AllocateImage(Image &image, int32_t width, int32_t height, int32_t channels, Failure &failure) {
    // Counted in 64 bits: 65535 x 65535 x 4 is about 17 billion, which a 32-bit size_t cannot
    // hold.
    const uint64_t bytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(channels);
    if (bytes > SIZE_MAX) {
        return Fail(failure, "holding the image", "it is larger than this system's memory can address");
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!image.pixels) {
        return Fail(
            failure, "holding the image",
            "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    return true;
}

}  // namespace tgaiff::tool
