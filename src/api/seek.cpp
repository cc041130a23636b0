// IFFSeek: positioning at a line, for reading and for writing handles.
#include <cstdint>

#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "frame/seek_row.h"
#include "frame/status.h"
#include "read/seek_compressed.h"
#include "tgaiff.h"

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFSeek(int32_t handleValue, int32_t line) {
    const HandlePin pin(handleValue);
    IFFHandle *handle = pin.Record();
    if (handle == nullptr) {
        return InterfaceCode(Status::kParam);
    }
    const bool compressed = handle->compression == IFF_COMPRESS_RLE;
    // Packets already written cannot be rewritten in place.
    if (compressed && !IsReadingHandle(*handle)) {
        handle->lastStatus = Status::kNoSeek;
        return InterfaceCode(Status::kNoSeek);
    }
    if (line < 0 || line >= handle->height) {
        return InterfaceCode(Status::kParam);
    }
    return InterfaceCode(compressed ? SeekCompressedLine(*handle, line) : SeekStoredRow(*handle, line));
}
