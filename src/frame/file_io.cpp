#include "frame/file_io.h"

#include <cstdint>

namespace tgaiff {

int32_t ReadExactly(IFFHandle &handle, void *into, int32_t count) {
    int32_t read = handle.procs.read(handle.file, into, count);
    return read == count ? IFF_OK : IFF_ERR_READ;
}

int32_t ReadUpTo(IFFHandle &handle, void *into, int32_t count) {
    int32_t read = handle.procs.read(handle.file, into, count);
    // A result outside 0 to count is a failed read, whatever it claims.
    return read < 0 || read > count ? 0 : read;
}

int32_t WriteExactly(IFFHandle &handle, const void *from, int32_t count) {
    int32_t written = handle.procs.write(handle.file, from, count);
    return written == count ? IFF_OK : IFF_ERR_WRITE;
}

int32_t SeekFile(IFFHandle &handle, int64_t offset, int32_t origin, int32_t *position) {
    if (offset < INT32_MIN || offset > INT32_MAX) {
        return IFF_ERR_SEEK;
    }
    int32_t reached = handle.procs.seek(handle.file, static_cast<int32_t>(offset), origin);
    if (reached < 0) {
        return IFF_ERR_SEEK;
    }
    if (position != nullptr) {
        *position = reached;
    }
    return IFF_OK;
}

int32_t TellFile(IFFHandle &handle, int32_t *position) {
    return SeekFile(handle, 0, IFF_SEEK_CUR, position);
}

}  // namespace tgaiff
