#include "read/seek_compressed.h"

#include "read/row_checkpoints.h"

namespace tgaiff {

namespace {

// Skipping up to this many rows walks them in the packets at hand; a resume
// at a checkpoint further ahead costs a seek and a refill.
constexpr int32_t kRowsDecodedRatherThanResumed = 4;

}  // namespace

// Packets do not respect rows, so a compressed image is positioned lazily:
// the next line read walks over the rows up to `line` without decoding
// them. Going back, or far ahead over rows decoded before, resumes at the
// nearest row whose checkpoint is known, so no seek walks again the rows
// before that row, however the host moves.
Status SeekCompressedLine(IFFHandle &handle, int32_t line) {
    const int32_t nearest = NearestCheckpoint(handle, line);
    const bool backward = line < handle.currentLine;
    if (backward || nearest - handle.currentLine > kRowsDecodedRatherThanResumed) {
        if (const Status status = ResumeAtCheckpoint(handle, nearest, backward); status != Status::kOk) {
            return status;
        }
    }
    handle.read.pendingSkip = line - handle.currentLine;
    return Status::kOk;
}

}  // namespace tgaiff
