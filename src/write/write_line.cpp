#include "write/write_line.h"

#include "frame/file_io.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"

namespace tgaiff {

Status WriteNextRow(IFFHandle &handle, const uint8_t *hostLine) {
    PackRow(handle, hostLine);
    if (handle.compression == IFF_COMPRESS_RLE) {
        const int32_t packetBytes = EncodeRleRow(handle, handle.write.packetBuffer);
        return WriteExactly(handle, handle.write.packetBuffer, packetBytes);
    }
    return WriteExactly(handle, handle.rowBuffer, handle.fileRowBytes);
}

}  // namespace tgaiff
