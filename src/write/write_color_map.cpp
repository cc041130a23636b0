#include "write/write_color_map.h"

#include "frame/file_io.h"
#include "frame/tga_format.h"

namespace tgaiff {

namespace {

// The map sits between the header and the pixel data.
constexpr int32_t kMapOffset = kTgaHeaderBytes;

// A seek that lands anywhere but where it was sent is as bad as a failed one.
[[nodiscard]] int32_t SeekExactly(IFFHandle &handle, int32_t offset) {
    int32_t reached = -1;
    const int32_t status = SeekFile(handle, offset, IFF_SEEK_SET, &reached);
    return status != IFF_OK || reached != offset ? IFF_ERR_SEEK : IFF_OK;
}

}  // namespace

int32_t WriteBlankColorMap(IFFHandle &handle) {
    const uint8_t blank[kWrittenMapBytes] = {};
    return WriteExactly(handle, blank, kWrittenMapBytes);
}

int32_t WriteColorMap(IFFHandle &handle, const uint8_t *palette) {
    if (handle.colorType != IFF_COLOR_PALETTE) {
        return IFF_ERR_PARAM;
    }
    // The host palette is red, green, blue; TGA map entries are blue, green, red.
    uint8_t entries[kWrittenMapBytes];
    for (int32_t i = 0; i < kWrittenMapBytes; i += 3) {
        entries[i] = palette[i + 2];
        entries[i + 1] = palette[i + 1];
        entries[i + 2] = palette[i];
    }
    int32_t resume = 0;
    int32_t status = TellFile(handle, &resume);
    if (status == IFF_OK) {
        status = SeekExactly(handle, kMapOffset);
    }
    if (status == IFF_OK) {
        status = WriteExactly(handle, entries, kWrittenMapBytes);
    }
    if (status == IFF_OK) {
        status = SeekExactly(handle, resume);
    }
    return status;
}

}  // namespace tgaiff
