#include "read/read_color_map.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/file_io.h"
#include "frame/tga_format.h"
#include "read/rgb555.h"

namespace tgaiff {

namespace {

// The host palette: 256 entries of red, green, blue.
constexpr int32_t kPaletteEntries = 256;
constexpr int32_t kHostEntryBytes = 3;
// The widest map entry, 32 bits, bounds the working area.
constexpr int32_t kLargestEntryBytes = 4;

// One map entry in the host's red, green, blue.
void ConvertEntry(const uint8_t *entry, int32_t entryBits, uint8_t *rgb) {
    switch (entryBits) {
        case 8:  // a grey value
            rgb[0] = entry[0];
            rgb[1] = entry[0];
            rgb[2] = entry[0];
            return;
        case 15:
        case 16: {
            const uint32_t word = Word16(entry);
            rgb[0] = Replicated5(Red5(word));
            rgb[1] = Replicated5(Green5(word));
            rgb[2] = Replicated5(Blue5(word));
            return;
        }
        default:  // 24 and 32 bits: blue, green, red, then any alpha, dropped
            rgb[0] = entry[2];
            rgb[1] = entry[1];
            rgb[2] = entry[0];
            return;
    }
}

// Reads `count` bytes from the map's start into `entries` and returns the
// file to where it stood, so that line reading goes on undisturbed.
[[nodiscard]] int32_t ReadMapBytes(IFFHandle &handle, uint8_t *entries, int32_t count) {
    int32_t position = 0;
    if (TellFile(handle, &position) != IFF_OK || SeekFile(handle, handle.mapOffset, IFF_SEEK_SET) != IFF_OK) {
        return IFF_ERR_SEEK;
    }
    const int32_t read = ReadExactly(handle, entries, count);
    const int32_t back = SeekFile(handle, position, IFF_SEEK_SET);
    if (back != IFF_OK) {
        // The file stands inside the map: a compressed image's next refill
        // returns to its packets first.
        handle.streamMoved = 1;
    }
    return read != IFF_OK ? read : back;
}

}  // namespace

int32_t ReadColorMap(IFFHandle &handle, uint8_t *palette) {
    const bool colorMapped =
        handle.tgaImageType == kTgaColorMapped || handle.tgaImageType == kTgaRleColorMapped;
    if (!colorMapped || handle.mapBytes == 0) {
        return IFF_ERR_UNSUPPORTED;
    }
    const int32_t entryBytes = (handle.mapEntryBits + 7) / 8;
    // File entry i is palette entry mapFirstEntry + i; entries past the
    // palette's end are neither read nor delivered.
    const int32_t entries =
        std::clamp(kPaletteEntries - handle.mapFirstEntry, 0, handle.mapBytes / entryBytes);

    // The host's buffer changes only once the whole map has arrived.
    uint8_t map[kPaletteEntries * kLargestEntryBytes];
    if (entries > 0) {
        int32_t status = ReadMapBytes(handle, map, entries * entryBytes);
        if (status != IFF_OK) {
            return status;
        }
    }
    std::memset(palette, 0, size_t{kPaletteEntries} * kHostEntryBytes);
    for (ptrdiff_t i = 0; i < entries; ++i) {
        ConvertEntry(map + i * entryBytes, handle.mapEntryBits,
                     palette + (handle.mapFirstEntry + i) * kHostEntryBytes);
    }
    return IFF_OK;
}

}  // namespace tgaiff
