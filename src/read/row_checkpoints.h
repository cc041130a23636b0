// Row checkpoints of a run-length image: where the decoder stood at the
// start of each row decoded so far, so that a seek resumes decoding at the
// nearest row instead of at the first one.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Obtains one checkpoint a row and records the first row's, at dataOffset.
Status ObtainRowCheckpoints(IFFHandle &handle);

// Records the checkpoint of the row after currentLine, just decoded, unless
// it is known already.
void RecordRowCheckpoint(IFFHandle &handle);

// The nearest row at or before `line` whose checkpoint is known.
[[nodiscard]] int32_t NearestCheckpoint(const IFFHandle &handle, int32_t line);

// Restarts the packet stream at the checkpoint of `row`, with `row` the next
// row decoded: within the packet buffer when it holds the row's bytes, and
// otherwise by moving the file there, or with `readBefore` to the start of
// as many bytes before the row as the buffer holds with the row. A failed
// seek changes nothing.
Status ResumeAtCheckpoint(IFFHandle &handle, int32_t row, bool readBefore);

}  // namespace tgaiff
