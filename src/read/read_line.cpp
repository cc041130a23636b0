#include "read/read_line.h"

#include "read/rle_decode.h"

namespace tgaiff {

// Packets do not respect rows, so skipped rows are walked packet by packet,
// but neither decoded nor converted.
Status FetchRleRowToDeliver(IFFHandle &handle) {
    while (handle.read.pendingSkip > 0) {
        if (const Status status = SkipRleRow(handle); status != Status::kOk) {
            return status;
        }
        handle.read.pendingSkip -= 1;
        handle.currentLine += 1;
    }
    return FetchRleRow(handle);
}

}  // namespace tgaiff
