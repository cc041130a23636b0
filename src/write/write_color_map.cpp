#include "write/write_color_map.h"

namespace tgaiff {

// Palette writing is not built yet.
int32_t WriteColorMap(IFFHandle & /*handle*/, const uint8_t * /*palette*/) {
    return IFF_ERR_UNSUPPORTED;
}

}  // namespace tgaiff
