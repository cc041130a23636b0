#include "write/write_color_map.h"

#include "frame/file_io.h"

namespace tgaiff {

namespace {

// The map sits between the header and the pixel data.
constexpr int32_t kMapOffset = kTgaHeaderBytes;

// A seek that lands anywhere but where it was sent is as bad as a failed one.
Status SeekExactly(IFFHandle &handle, int32_t offset) {
    int32_t reached = -1;
    if (const Status status = SeekFile(handle, offset, IFF_SEEK_SET, &reached); status != Status::kOk) {
        return status;
    }
    return reached != offset ? Status::kSeek : Status::kOk;
}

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
    int32_t resume = 0;
    Status status = TellFile(handle, &resume);
    if (status == Status::kOk) {
        status = SeekExactly(handle, kMapOffset);
    }
    if (status == Status::kOk) {
        status = WriteExactly(handle, entries, kWrittenMapBytes);
    }
    if (status == Status::kOk) {
        status = SeekExactly(handle, resume);
    }
    return status;
}

}  // namespace tgaiff
