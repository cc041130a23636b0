// IFFSeek: positioning at a line.
#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "read/row_checkpoints.h"
#include "tgaiff.h"

namespace tgaiff {

namespace {

// Skipping up to this many rows decodes them from the packets at hand; a
// resume at a checkpoint further ahead costs one refill, four rows of bytes.
constexpr int32_t kRowsDecodedRatherThanResumed = 4;

// Packets do not respect rows, so a compressed image is positioned lazily:
// the next line read decodes and discards the rows up to `line`. Going back,
// or far ahead over rows decoded before, resumes at the nearest row whose
// checkpoint is known, so each row is decoded about once however the host
// moves.
[[nodiscard]] int32_t SeekCompressed(IFFHandle &handle, int32_t line) {
    const int32_t nearest = NearestCheckpoint(handle, line);
    const bool backward = line < handle.currentLine;
    if (backward || nearest - handle.currentLine > kRowsDecodedRatherThanResumed) {
        if (ResumeAtCheckpoint(handle, nearest) != IFF_OK) {
            return IFF_ERR_SEEK;
        }
    }
    handle.pendingSkip = line - handle.currentLine;
    return IFF_OK;
}

[[nodiscard]] int32_t SeekUncompressed(IFFHandle &handle, int32_t line) {
    // 64 bits: 65535 rows of 262140 bytes lie far beyond 32 bits; SeekFile
    // refuses what the callback's offset cannot hold.
    const int64_t offset = static_cast<int64_t>(handle.dataOffset) +
                           static_cast<int64_t>(line) * static_cast<int64_t>(handle.fileRowBytes);
    if (SeekFile(handle, offset, IFF_SEEK_SET) != IFF_OK) {
        return IFF_ERR_SEEK;
    }
    handle.currentLine = line;
    return IFF_OK;
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFSeek(int32_t handleValue, int32_t line) {
    IFFHandle *handle = FindHandle(handleValue);
    if (handle == nullptr) {
        return IFF_ERR_PARAM;
    }
    const bool compressed = handle->compression == IFF_COMPRESS_RLE;
    // Packets already written cannot be rewritten in place.
    if (compressed && !IsReadingHandle(*handle)) {
        handle->lastStatus = IFF_ERR_NOSEEK;
        return IFF_ERR_NOSEEK;
    }
    if (line < 0 || line >= handle->height) {
        return IFF_ERR_PARAM;
    }
    return compressed ? SeekCompressed(*handle, line) : SeekUncompressed(*handle, line);
}
