// Default file callbacks on Windows: the system's file calls, with the
// callback flags decoded here since they are not CreateFileA's own. Seeks go
// through SetFilePointerEx, whose 64-bit positions reach every offset; the
// 32-bit _llseek cannot say a position from 2 GiB on.
#include <windows.h>

#include <cstdint>

#include "platform/default_file_procs.h"

namespace tgaiff {

namespace {

int32_t IFF_CALL OpenFile(const void *name, int32_t flags, int32_t /*permission*/) {
    DWORD access = GENERIC_READ;
    if ((flags & IFF_FILE_READWRITE) != 0) {
        access |= GENERIC_WRITE;
    }
    DWORD disposition = (flags & IFF_FILE_CREATE) != 0 ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE file = CreateFileA(static_cast<const char *>(name), access, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // Kernel handles are small integers that fit 32 bits on every Windows.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
}

HFILE AsHfile(int32_t file) {
    return static_cast<HFILE>(file);
}

// The file number back as the kernel handle it was made from.
HANDLE AsHandle(int32_t file) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}

int32_t IFF_CALL CloseFile(int32_t file) {
    return _lclose(AsHfile(file)) == 0 ? 0 : -1;
}

int32_t IFF_CALL ReadFile(int32_t file, void *buffer, int32_t count) {
    if (count < 0) {
        return -1;
    }
    UINT read = _lread(AsHfile(file), buffer, static_cast<UINT>(count));
    return read == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(read);
}

int32_t IFF_CALL WriteFile(int32_t file, const void *buffer, int32_t count) {
    if (count < 0) {
        return -1;
    }
    // Given no bytes, _lwrite cuts the file off at the current position.
    if (count == 0) {
        return 0;
    }
    UINT written = _lwrite(AsHfile(file), static_cast<LPCCH>(buffer), static_cast<UINT>(count));
    return written == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(written);
}

int64_t IFF_CALL SeekFile(int32_t file, int64_t offset, int32_t origin) {
    DWORD method;
    if (origin == IFF_SEEK_SET) {
        method = FILE_BEGIN;
    } else if (origin == IFF_SEEK_CUR) {
        method = FILE_CURRENT;
    } else if (origin == IFF_SEEK_END) {
        method = FILE_END;
    } else {
        return -1;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER reached;
    // A position before the start fails and leaves the file where it was.
    if (SetFilePointerEx(AsHandle(file), distance, &reached, method) == 0) {
        return -1;
    }
    return reached.QuadPart;
}

}  // namespace

IFFFileProcs64 DefaultFileProcs() {
    return IFFFileProcs64{OpenFile, CloseFile, ReadFile, WriteFile, SeekFile};
}

}  // namespace tgaiff
