#include "read/read_color_map.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/file_io.h"
#include "frame/pixel_layouts.h"
#include "frame/row_position.h"
#include "frame/tga_format.h"

namespace tgaiff {

namespace {

// The widest map entry, 32 bits, bounds the working area.
constexpr int32_t kLargestEntryBytes = 4;

// One map entry in the host's red, green, blue. 5-bit samples are widened
// as in mode 3 unless the host asked for scaled samples.
void ConvertEntry(const uint8_t *entry, int32_t entryBits, int32_t sampleMode, uint8_t *rgb) {
    switch (entryBits) {
        case 8:  // a grey value
            rgb[0] = entry[0];
            rgb[1] = entry[0];
            rgb[2] = entry[0];
            return;
        case 15:
        case 16:
            if (sampleMode == IFF_SAMPLES_SCALED) {
                layout::Rgb555<IFF_SAMPLES_SCALED>::Unpack(entry, rgb);
            } else {
                layout::Rgb555<IFF_SAMPLES_REPLICATED>::Unpack(entry, rgb);
            }
            return;
        default:  // 24 and 32 bits: blue, green, red, then any alpha, dropped
            layout::Bgr24::Unpack(entry, rgb);
            return;
    }
}

// Reads `count` bytes from the map's start into `entries`. The file is left
// wherever the reads took it, whatever failed, and marked so: the next line
// returns to its own offset first.
Status ReadMapBytes(IFFHandle &handle, uint8_t *entries, int32_t count) {
    MarkFileMoved(handle);
    if (const Status status = SeekFile(handle, handle.mapOffset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    return ReadExactly(handle, entries, count);
}

}  // namespace

Status ReadColorMap(IFFHandle &handle, uint8_t *palette) {
    const bool colorMapped =
        handle.tgaImageType == kTgaColorMapped || handle.tgaImageType == kTgaRleColorMapped;
    if (!colorMapped || handle.mapBytes == 0) {
        return Status::kUnsupported;
    }
    const int32_t entryBytes = MapEntryBytes(handle.mapEntryBits);
    // File entry i is palette entry mapFirstEntry + i; entries past the
    // palette's end are neither read nor delivered.
    const int32_t entries =
        std::clamp(kPaletteEntries - handle.mapFirstEntry, 0, handle.mapBytes / entryBytes);

    // The host's buffer changes only once the whole map has arrived.
    uint8_t map[kPaletteEntries * kLargestEntryBytes];
    if (entries > 0) {
        if (const Status status = ReadMapBytes(handle, map, entries * entryBytes); status != Status::kOk) {
            return status;
        }
    }
    std::memset(palette, 0, size_t{kPaletteBytes});
    for (ptrdiff_t i = 0; i < entries; ++i) {
        ConvertEntry(map + i * entryBytes, handle.mapEntryBits, handle.sampleMode,
                     palette + (handle.mapFirstEntry + i) * kPaletteEntryBytes);
    }
    return Status::kOk;
}

}  // namespace tgaiff
