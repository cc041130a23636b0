#include "read/file_sections.h"

#include <cstring>

#include "frame/file_io.h"
#include "frame/row_position.h"
#include "frame/tga_format.h"

namespace tgaiff {

namespace {

// Reads `count` bytes at `offset`. The file is marked moved first, so the
// next line returns to its own offset whatever fails.
Status ReadAt(IFFHandle &handle, int64_t offset, void *into, int32_t count) {
    MarkFileMoved(handle);
    if (const Status status = SeekFile(handle, offset, IFF_SEEK_SET); status != Status::kOk) {
        return status;
    }
    return ReadExactly(handle, into, count);
}

[[nodiscard]] int64_t Uint32At(const uint8_t *bytes) {
    return int64_t{bytes[0]} | int64_t{bytes[1]} << 8 | int64_t{bytes[2]} << 16 | int64_t{bytes[3]} << 24;
}

}  // namespace

Status ReadImageId(IFFHandle &handle, uint8_t *into) {
    const int32_t length = DecodeTgaHeader(handle.headerBytes).idLength;
    if (length == 0) {
        return Status::kOk;
    }
    // The host's buffer changes only once the whole field has arrived.
    uint8_t field[kTgaIdMaxBytes];
    if (const Status status = ReadAt(handle, kTgaHeaderBytes, field, length); status != Status::kOk) {
        return status;
    }
    std::memcpy(into, field, static_cast<size_t>(length));
    return Status::kOk;
}

Status ReadMapData(IFFHandle &handle, uint8_t *into) {
    if (handle.mapBytes == 0) {
        return Status::kUnsupported;
    }
    // A map may be far larger than any buffer here, so the file's holding
    // its last byte is made sure of first: a map cut short by the end of the
    // file then leaves the host's buffer as it was.
    uint8_t last = 0;
    if (const Status status = ReadAt(handle, handle.mapOffset + handle.mapBytes - 1, &last, 1);
        status != Status::kOk) {
        return status;
    }
    return ReadAt(handle, handle.mapOffset, into, handle.mapBytes);
}

Status FindExtensionArea(IFFHandle &handle, int64_t &offset) {
    offset = 0;
    MarkFileMoved(handle);
    const int64_t size = SeekFileEnd(handle);
    if (size < kTgaFooterBytes) {
        return Status::kOk;
    }
    uint8_t footer[kTgaFooterBytes];
    if (const Status status = ReadAt(handle, size - kTgaFooterBytes, footer, kTgaFooterBytes);
        status != Status::kOk) {
        return status;
    }
    if (std::memcmp(footer + kTgaFooterSignatureAt, kTgaFooterSignature, sizeof kTgaFooterSignature) != 0) {
        return Status::kOk;
    }
    // The area lies behind the pixels' start and wholly before the footer;
    // an offset of 0 says there is none.
    const int64_t area = Uint32At(footer);
    if (area >= handle.dataOffset && area + kTgaExtensionBytes <= size - kTgaFooterBytes) {
        offset = area;
    }
    return Status::kOk;
}

Status ReadExtensionArea(IFFHandle &handle, uint8_t *into) {
    int64_t offset = 0;
    if (const Status status = FindExtensionArea(handle, offset); status != Status::kOk) {
        return status;
    }
    if (offset == 0) {
        return Status::kUnsupported;
    }
    uint8_t area[kTgaExtensionBytes];
    if (const Status status = ReadAt(handle, offset, area, kTgaExtensionBytes); status != Status::kOk) {
        return status;
    }
    std::memcpy(into, area, sizeof area);
    return Status::kOk;
}

}  // namespace tgaiff
