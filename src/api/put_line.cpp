// IFFPutLine: lines of an image being written, from the host's layout.
#include <cstddef>
#include <cstdint>

#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "frame/status.h"
#include "tgaiff.h"
#include "write/write_line.h"

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFPutLine(int32_t handleValue, uint32_t count, const void *lines) {
    if (count == 0) {
        return InterfaceCode(Status::kOk);
    }
    const HandlePin pin(handleValue);
    IFFHandle *handle = pin.Record();
    // A reading handle's row buffer lacks the zero tail the encoder relies on,
    // and its file is not open for writing.
    if (handle == nullptr || IsReadingHandle(*handle) || lines == nullptr) {
        return InterfaceCode(Status::kParam);
    }
    // Rows past the last would land after the image, where no reader looks
    // for them. A call that would cross the last row writes none of its
    // lines, and currentLine never passes height.
    if (int64_t{count} > int64_t{handle->height} - handle->currentLine) {
        return InterfaceCode(Status::kParam);
    }
    const auto *hostLines = static_cast<const uint8_t *>(lines);
    if (const Status status = BeginLineWrite(*handle, hostLines, count); status != Status::kOk) {
        return InterfaceCode(status);
    }
    // Rows stored whole lie one after another: several lines, one write.
    if (handle->compression != IFF_COMPRESS_RLE) {
        return InterfaceCode(WriteStoredLines(*handle, hostLines, count));
    }
    // Lines lie lineBytes apart, the true size of one host line.
    const auto stride = static_cast<size_t>(handle->lineBytes);
    for (uint32_t i = 0; i < count; ++i) {
        if (const Status status = WriteNextRleRow(*handle, hostLines + i * stride); status != Status::kOk) {
            return InterfaceCode(status);
        }
        handle->currentLine += 1;
    }
    return InterfaceCode(Status::kOk);
}
