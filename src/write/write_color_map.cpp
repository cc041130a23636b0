#include "write/write_color_map.h"

#include "frame/file_io.h"
#include "frame/row_position.h"
#include "write/file_start.h"

namespace tgaiff {

Status WriteBlankColorMap(IFFHandle &handle, int32_t bytes) {
    const uint8_t blank[kWrittenMapBytes] = {};
    return WriteExactly(handle, blank, bytes);
}

Status WriteColorMap(IFFHandle &handle, const uint8_t *palette) {
    if (handle.colorType != IFF_COLOR_PALETTE) {
        return Status::kParam;
    }
    // The map lies behind the ID field that the header announces, so a
    // start a failed control left unwritten goes first.
    if (const Status status = SettleFileStart(handle); status != Status::kOk) {
        return status;
    }
    // The host palette is red, green, blue; the map's entries are stored
    // like 24-bit pixels.
    static_assert(kPaletteEntryBytes == layout::Bgr24::kHostBytes, "a palette entry is one host pixel");
    uint8_t entries[kWrittenMapBytes];
    layout::PackPixels<layout::Bgr24>(palette, entries, 0, handle.mapBytes / kWrittenMapEntryBytes);
    // Whatever fails below, the next line returns to its own offset first,
    // and a retried request writes the whole map again.
    MarkFileMoved(handle);
    if (const Status status = SeekFile(handle, handle.mapOffset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    if (const Status status = WriteExactly(handle, entries, handle.mapBytes); status != Status::kOk) {
        return status;
    }
    handle.write.mapWritten = 1;
    return Status::kOk;
}

}  // namespace tgaiff
