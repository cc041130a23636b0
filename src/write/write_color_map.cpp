#include "write/write_color_map.h"

#include "frame/file_io.h"
#include "frame/row_position.h"

namespace tgaiff {

namespace {

// The map sits between the header and the pixel data.
constexpr int64_t kMapOffset = kTgaHeaderBytes;

}  // namespace

Status WriteBlankColorMap(IFFHandle &handle) {
    const uint8_t blank[kWrittenMapBytes] = {};
    return WriteExactly(handle, blank, kWrittenMapBytes);
}

Status WriteColorMap(IFFHandle &handle, const uint8_t *palette) {
    if (handle.colorType != IFF_COLOR_PALETTE) {
        return Status::kParam;
    }
    // The host palette is red, green, blue; the map's entries are stored
    // like 24-bit pixels.
    static_assert(kPaletteEntryBytes == layout::Bgr24::kHostBytes, "a palette entry is one host pixel");
    uint8_t entries[kWrittenMapBytes];
    layout::PackPixels<layout::Bgr24>(palette, entries, 0, kWrittenMapEntries);
    // Whatever fails below, the next line returns to its own offset first,
    // and a retried request writes the whole map again.
    MarkFileMoved(handle);
    if (const Status status = SeekFile(handle, kMapOffset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    return WriteExactly(handle, entries, kWrittenMapBytes);
}

}  // namespace tgaiff
