// IFFPutLine: lines of an image being written, from the host's layout.
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "tgaiff.h"

using namespace tgaiff;

// Line writing is not built yet.
extern "C" IFF_EXPORT int32_t IFF_CALL IFFPutLine(int32_t handleValue, uint32_t count,
                                                  const void * /*lines*/) {
    if (count == 0) {
        return IFF_OK;
    }
    return FindHandle(handleValue) == nullptr ? IFF_ERR_PARAM : IFF_ERR_UNSUPPORTED;
}
