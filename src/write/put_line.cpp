// IFFPutLine: lines of an image being written, from the host's layout.
#include <cstddef>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "tgaiff.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"

namespace tgaiff {

namespace {

// Writes the packed row as it is, or as run-length packets.
[[nodiscard]] int32_t WriteRow(IFFHandle &handle) {
    if (handle.compression == IFF_COMPRESS_RLE) {
        const int32_t packetBytes = EncodeRleRow(handle, handle.packetBuffer);
        return WriteExactly(handle, handle.packetBuffer, packetBytes);
    }
    return WriteExactly(handle, handle.rowBuffer, handle.fileRowBytes);
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFPutLine(int32_t handleValue, uint32_t count, const void *lines) {
    if (count == 0) {
        return IFF_OK;
    }
    IFFHandle *handle = FindHandle(handleValue);
    // A reading handle's row buffer lacks the zero tail the encoder relies on,
    // and its file is not open for writing.
    if (handle == nullptr || IsReadingHandle(*handle) || lines == nullptr) {
        return IFF_ERR_PARAM;
    }
    const auto *hostLines = static_cast<const uint8_t *>(lines);
    // Lines lie lineBytes apart, the true size of one host line.
    const auto stride = static_cast<size_t>(handle->lineBytes);
    for (uint32_t i = 0; i < count; ++i) {
        PackRow(*handle, hostLines + i * stride);
        const int32_t status = WriteRow(*handle);
        if (status != IFF_OK) {
            return status;
        }
        handle->currentLine += 1;
    }
    return IFF_OK;
}
