// IFFOpen and IFFClose: the life of a handle.
#include <new>

#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "platform/cpu_features.h"
#include "platform/default_file_procs.h"
#include "platform/heap.h"
#include "read/read_header.h"
#include "tgaiff.h"
#include "write/write_header.h"

namespace tgaiff {

namespace {

// Drops every bit above the low 15, the sign included: a mode of 0x8001 is taken as 1.
constexpr int32_t kModeKeptBits = 0x7FFF;

// The callbacks are called without a null check, so a table with any gap is refused, even one
// lacking write for a read.
[[nodiscard]] bool HasEverySlot(const IFFFileProcs &procs) {
    return procs.open != nullptr && procs.close != nullptr && procs.read != nullptr &&
           procs.write != nullptr && procs.seek != nullptr;
}

// Runs the open operation of the decoded mode.
[[nodiscard]] int32_t OpenByMode(IFFHandle &handle, const void *name, IFFImageInfo &info) {
    switch (handle.openMode) {
        case IFF_OPEN_READ:
        case 3: {
            int32_t status = ReadTgaHeader(handle, name);
            if (status == IFF_OK) {
                FillImageInfo(info, handle);
            }
            return status;
        }
        case IFF_OPEN_WRITE:
        case 2: {
            // Info refused here ends the open before WriteTgaHeader is given the name.
            int32_t status = ValidateWriteInfo(handle, info);
            return status != IFF_OK ? status : WriteTgaHeader(handle, name, handle.openMode);
        }
        default:
            return IFF_ERR_UNSUPPORTED;
    }
}

// Undoes whatever a failed open obtained: the file, the buffers, the record.
void DiscardHandle(IFFHandle *handle) {
    // A failure before the callbacks are set leaves close null, but file is still -1 then, so it
    // is not called.
    if (handle->file >= 0) {
        (void)handle->procs.close(handle->file);
    }
    ReleaseBuffers(*handle);
    handle->~IFFHandle();
    PlatformRelease(handle);
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFOpen(const void *name, int32_t mode, IFFImageInfo *info) {
    if (info == nullptr) {
        return -IFF_ERR_PARAM;
    }
    void *memory = PlatformAllocate(sizeof(IFFHandle));
    if (memory == nullptr) {
        return -IFF_ERR_NOMEM;
    }
    IFFHandle *handle = new (memory) IFFHandle{};
    // The zeroed record would hold 0, which counts as an open file, so -1 must be in place before
    // the first DiscardHandle.
    handle->file = -1;
    info->bottomUp = 0;

    if (name == nullptr) {
        DiscardHandle(handle);
        return -IFF_ERR_PARAM;
    }
    if ((mode & IFF_OPEN_PROCS) != 0) {
        // With this flag name points to the callback table, and the same pointer still goes on to
        // OpenByMode as the name.
        handle->procs = *static_cast<const IFFFileProcs *>(name);
        if (!HasEverySlot(handle->procs)) {
            DiscardHandle(handle);
            return -IFF_ERR_PARAM;
        }
        mode &= ~IFF_OPEN_PROCS;
    } else {
        handle->procs = DefaultFileProcs();
    }
    handle->openMode = mode & kModeKeptBits;
    // In this mode ComputeLineBytes counts three host bytes for a 16-bit pixel without alpha: 300
    // for a line of 100.
    handle->sampleMode = IFF_SAMPLES_REPLICATED;
    // Chosen once, so that every conversion of this handle runs the same code.
    handle->simdLevel = PlatformSimdLevel();

    int32_t status = OpenByMode(*handle, name, *info);
    if (status != IFF_OK) {
        DiscardHandle(handle);
        return -status;
    }
    // Registering comes last, so no value ever names a half-opened record.
    int32_t value = RegisterHandle(handle);
    if (value == 0) {
        DiscardHandle(handle);
        return -IFF_ERR_NOMEM;
    }
    return value;
}

extern "C" IFF_EXPORT int32_t IFF_CALL IFFClose(int32_t handleValue) {
    IFFHandle *handle = UnregisterHandle(handleValue);
    if (handle == nullptr) {
        return IFF_ERR_PARAM;
    }
    ReleaseBuffers(*handle);
    // The result is kept until the record is gone, so a failed close still frees everything;
    // unlike IFFOpen, errors are returned positive.
    int32_t closed = handle->procs.close(handle->file);
    handle->~IFFHandle();
    PlatformRelease(handle);
    return closed == 0 ? IFF_OK : IFF_ERR_CLOSE;
}
