// IFFGetLine: lines of an image being read, in the host's layout.
#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "read/rle_decode.h"
#include "read/unpack_row.h"
#include "tgaiff.h"

namespace tgaiff {

namespace {

// A compressed image first works off the rows a forward seek left to skip:
// they are decoded, since packets do not respect rows, but not converted.
[[nodiscard]] int32_t FetchRleRowToDeliver(IFFHandle &handle) {
    while (handle.pendingSkip > 0) {
        int32_t status = FetchRleRow(handle);
        if (status != IFF_OK) {
            return status;
        }
        handle.pendingSkip -= 1;
        handle.currentLine += 1;
    }
    return FetchRleRow(handle);
}

// Brings the next stored row into rowBuffer.
[[nodiscard]] int32_t BringNextRow(IFFHandle &handle) {
    if (handle.compression == IFF_COMPRESS_RLE) {
        return FetchRleRowToDeliver(handle);
    }
    return ReadExactly(handle, handle.rowBuffer, handle.fileRowBytes);
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFGetLine(int32_t handleValue, uint32_t count, void *lines) {
    if (count == 0) {
        return IFF_OK;
    }
    IFFHandle *handle = FindHandle(handleValue);
    if (handle == nullptr || !IsReadingHandle(*handle) || lines == nullptr) {
        return IFF_ERR_PARAM;
    }
    auto *hostLine = static_cast<uint8_t *>(lines);
    for (uint32_t line = 0; line < count; ++line) {
        // The image ends at its last row, whatever bytes follow the pixel data.
        if (handle->currentLine + handle->pendingSkip >= handle->height) {
            return IFF_ERR_READ;
        }
        int32_t status = BringNextRow(*handle);
        if (status != IFF_OK) {
            return status;
        }
        UnpackRow(*handle, hostLine);
        hostLine += handle->lineBytes;
        handle->currentLine += 1;
    }
    return IFF_OK;
}
