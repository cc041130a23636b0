#include "write/write_header.h"

namespace tgaiff {

// Writing is not built yet: every writing open is refused.
int32_t ValidateWriteInfo(IFFHandle & /*handle*/, IFFImageInfo & /*info*/) {
    return IFF_ERR_UNSUPPORTED;
}

int32_t WriteTgaHeader(IFFHandle & /*handle*/, const void * /*name*/, int32_t /*mode*/) {
    return IFF_ERR_UNSUPPORTED;
}

}  // namespace tgaiff
