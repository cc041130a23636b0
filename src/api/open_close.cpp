// IFFOpen and IFFClose: the life of a handle.
#include <new>

#include "frame/buffers.h"
#include "frame/file_io.h"
#include "frame/file_procs.h"
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "frame/status.h"
#include "platform/cpu_features.h"
#include "platform/default_file_procs.h"
#include "platform/heap.h"
#include "read/read_header.h"
#include "tgaiff.h"
#include "write/write_header.h"

namespace tgaiff {

namespace {

constexpr int32_t kModeKeptBits = 0x7FFF;

constexpr int32_t kTableFlags = IFF_OPEN_PROCS | IFF_OPEN_PROCS64;

// The callbacks the mode's flag names: the host's table of either width,
// copied, or the defaults. False for both flags at once or a null slot.
[[nodiscard]] bool TakeFileProcs(IFFHandle &handle, const void *name, int32_t mode) {
    switch (mode & kTableFlags) {
        case IFF_OPEN_PROCS:
            handle.procs = FileProcsOf(*static_cast<const IFFFileProcs *>(name));
            return HasEverySlot(handle.procs);
        case IFF_OPEN_PROCS64:
            handle.procs = FileProcsOf(*static_cast<const IFFFileProcs64 *>(name));
            return HasEverySlot(handle.procs);
        case 0:
            handle.procs = FileProcsOf(DefaultFileProcs());
            return true;
        default:
            return false;
    }
}

// Runs the open operation of the decoded mode.
Status OpenByMode(IFFHandle &handle, const void *name, IFFImageInfo &info) {
    switch (handle.openMode) {
        case IFF_OPEN_READ:
        case 3: {
            const Status status = ReadTgaHeader(handle, name);
            if (status == Status::kOk) {
                FillImageInfo(info, handle);
            }
            return status;
        }
        case IFF_OPEN_WRITE:
        case 2: {
            const Status status = ValidateWriteInfo(handle, info);
            return status != Status::kOk ? status : WriteTgaHeader(handle, name, handle.openMode);
        }
        default:
            return Status::kUnsupported;
    }
}

// Undoes whatever a failed open obtained: the file, the buffers, the record.
void DiscardHandle(IFFHandle *handle) {
    // The open already failed; a failing close adds nothing the host could use.
    (void)DestroyHandle(handle);
}

// IFFOpen reports a failure as the status negated.
[[nodiscard]] int32_t OpenFailure(Status status) {
    return -InterfaceCode(status);
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFOpen(const void *name, int32_t mode, IFFImageInfo *info) {
    if (info == nullptr) {
        return OpenFailure(Status::kParam);
    }
    void *memory = PlatformAllocate(sizeof(IFFHandle));
    if (memory == nullptr) {
        return OpenFailure(Status::kNoMemory);
    }
    IFFHandle *handle = new (memory) IFFHandle{};
    handle->file = -1;
    info->bottomUp = 0;

    if (name == nullptr) {
        DiscardHandle(handle);
        return OpenFailure(Status::kParam);
    }
    if (!TakeFileProcs(*handle, name, mode)) {
        DiscardHandle(handle);
        return OpenFailure(Status::kParam);
    }
    handle->openMode = mode & ~kTableFlags & kModeKeptBits;
    handle->sampleMode = IFF_SAMPLES_REPLICATED;
    // Chosen once, so that every conversion of this handle runs the same code.
    handle->simdLevel = PlatformSimdLevel();

    if (const Status status = OpenByMode(*handle, name, *info); status != Status::kOk) {
        DiscardHandle(handle);
        return OpenFailure(status);
    }
    const int32_t value = RegisterHandle(handle);
    if (value == 0) {
        DiscardHandle(handle);
        return OpenFailure(Status::kNoMemory);
    }
    return value;
}

// A handle that a call on another thread, or the call whose callback closes
// it, still works on is released when that call returns; its close
// callback's status then reaches no one.
extern "C" IFF_EXPORT int32_t IFF_CALL IFFClose(int32_t handleValue) {
    return InterfaceCode(CloseHandle(handleValue));
}
