// IFFSeek: positioning at a line.
#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "tgaiff.h"

using namespace tgaiff;

// Seeking is not built yet.
extern "C" IFF_EXPORT int32_t IFF_CALL IFFSeek(int32_t handleValue, int32_t /*line*/) {
    return FindHandle(handleValue) == nullptr ? IFF_ERR_PARAM : IFF_ERR_UNSUPPORTED;
}
