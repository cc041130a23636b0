// IFFGetLine: lines of an image being read, in the host's layout.
#include <cstdint>

#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "frame/status.h"
#include "read/read_line.h"
#include "tgaiff.h"

using namespace tgaiff;

// Hands the host the next lines of an image being read: uncompressed rows go to ReadStoredLines in
// one call, run-length rows are delivered one by one from currentLine on.
extern "C" IFF_EXPORT int32_t IFF_CALL IFFGetLine(int32_t handleValue, uint32_t count, void *lines) {
    // Answered before the handle is looked up, so zero lines succeed even with an invalid handle
    // value.
    if (count == 0) {
        return InterfaceCode(Status::kOk);
    }
    const HandlePin pin(handleValue);
    IFFHandle *handle = pin.Record();
    if (handle == nullptr || !IsReadingHandle(*handle) || lines == nullptr) {
        return InterfaceCode(Status::kParam);
    }
    auto *hostLine = static_cast<uint8_t *>(lines);
    // Rows stored whole lie one after another: several lines, one read.
    if (handle->compression != IFF_COMPRESS_RLE) {
        return InterfaceCode(ReadStoredLines(*handle, hostLine, count));
    }
    for (uint32_t line = 0; line < count; ++line) {
        if (IsPastLastLine(*handle)) {
            return InterfaceCode(Status::kRead);
        }
        if (const Status status = DeliverRleRow(*handle, hostLine); status != Status::kOk) {
            return InterfaceCode(status);
        }
        // Both advance only after a delivered row: if the third line fails, two lines stay with
        // the host and currentLine has moved by two.
        hostLine += handle->lineBytes;
        handle->currentLine += 1;
    }
    return InterfaceCode(Status::kOk);
}
