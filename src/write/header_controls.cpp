/*
 * Changes settings in the header of a file being written. Each setter checks its conditions before
 * touching the handle, then decodes headerBytes, alters one field and hands the result to
 * ApplyHeader, so settings made earlier survive. When the rewrite itself fails, its status is
 * returned but the new setting stays in the handle, with the start left due.
 */
#include "write/header_controls.h"

#include <cstring>

#include "frame/tga_format.h"
#include "write/file_start.h"
#include "write/write_color_map.h"

namespace tgaiff {

namespace {

// The ID field and the map's length move the map and the pixels, so they
// come before either reaches the file.
[[nodiscard]] bool MayMoveMapAndPixels(const IFFHandle &handle) {
    return !IsReadingHandle(handle) && handle.write.linesBegun == 0 && handle.write.mapWritten == 0;
}

// Takes a changed header into the layout and writes the start again.
Status ApplyHeader(IFFHandle &handle, const TgaHeader &header) {
    // The layout and the rewrite both read headerBytes, so the encoding comes first.
    EncodeTgaHeader(header, handle.headerBytes);
    LayOutFileStart(handle);
    return RewriteFileStart(handle);
}

}  // namespace

Status SetImageId(IFFHandle &handle, int32_t length, const uint8_t *bytes) {
    if (!MayMoveMapAndPixels(handle) || length < 0 || length > kTgaIdMaxBytes ||
        (bytes == nullptr && length > 0)) {
        return Status::kParam;
    }
    // The bytes must be in place before ApplyHeader, whose rewrite writes them from imageId. A
    // length of 0 removes the field, and `bytes` may then be null.
    if (length > 0) {
        std::memcpy(handle.write.imageId, bytes, static_cast<size_t>(length));
    }
    TgaHeader header = DecodeTgaHeader(handle.headerBytes);
    header.idLength = static_cast<uint8_t>(length);
    return ApplyHeader(handle, header);
}

Status SetBottomUp(IFFHandle &handle, int32_t value) {
    // A written palette is no obstacle here: the row order moves neither map nor pixels, and the
    // rewrite skips a map already in.
    if (IsReadingHandle(handle) || handle.write.linesBegun != 0 || (value != 0 && value != 1)) {
        return Status::kParam;
    }
    handle.topDown = value == 0 ? 1 : 0;
    TgaHeader header = DecodeTgaHeader(handle.headerBytes);
    header.imageDescriptor = static_cast<uint8_t>(value == 0 ? header.imageDescriptor | kTgaTopDown
                                                             : header.imageDescriptor & ~kTgaTopDown);
    return ApplyHeader(handle, header);
}

Status SetMapLength(IFFHandle &handle, int32_t value) {
    if (!MayMoveMapAndPixels(handle) || handle.colorType != IFF_COLOR_PALETTE || value < 1 ||
        value > kWrittenMapEntries) {
        return Status::kParam;
    }
    TgaHeader header = DecodeTgaHeader(handle.headerBytes);
    header.colorMapLength = static_cast<uint16_t>(value);
    return ApplyHeader(handle, header);
}

int32_t MapEntriesOf(const IFFHandle &handle) {
    // Taken from the layout, so an image without a map gives 0.
    return handle.mapBytes / kWrittenMapEntryBytes;
}

}  // namespace tgaiff
