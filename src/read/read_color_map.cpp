#include "read/read_color_map.h"

namespace tgaiff {

// Palette reading is not built yet.
int32_t ReadColorMap(IFFHandle & /*handle*/, uint8_t * /*palette*/) {
    return IFF_ERR_UNSUPPORTED;
}

}  // namespace tgaiff
