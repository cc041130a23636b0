// IFFGetLine: lines of an image being read, in the host's layout.
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "tgaiff.h"

using namespace tgaiff;

// Line reading is not built yet.
extern "C" IFF_EXPORT int32_t IFF_CALL IFFGetLine(int32_t handleValue, uint32_t count, void * /*lines*/) {
    if (count == 0) {
        return IFF_OK;
    }
    return FindHandle(handleValue) == nullptr ? IFF_ERR_PARAM : IFF_ERR_UNSUPPORTED;
}
