// Lines of an image being read: stored rows brought into rowBuffer and
// converted into the host's lines.
#pragma once

#include <cstdint>

#include "frame/file_io.h"
#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// True when the image has no further line to deliver: it ends at its last
// row, whatever bytes follow the pixel data.
[[nodiscard]] inline bool IsPastLastLine(const IFFHandle &handle) {
    return handle.currentLine + handle.read.pendingSkip >= handle.height;
}

// Decodes and discards the rows a forward seek left to skip, then decodes
// the next row of a run-length image and converts it into `hostLine`,
// straight into it where the host's layout is the stored row's own. When
// it fails, `hostLine` is untouched.
Status DeliverRleRow(IFFHandle &handle, uint8_t *hostLine);

// Delivers `count` lines of an uncompressed image from currentLine on into
// `hostLines`, lineBytes apart, and counts each. The rows lie one after
// another in the file, so one read brings as many as rowBuffer holds, each
// from where the last one ended: while lines go in order, rows ahead of the
// call's own too, which later calls take without a callback. A read that
// comes short delivers the rows that arrived whole and keeps the bytes of
// the next one, so the next call reads only the rest and no byte of a cut
// file is read twice; when the call's own rows did not all arrive it fails,
// and the next one seeks first. Past the last row is Status::kRead, after
// the lines before it.
Status ReadStoredLines(IFFHandle &handle, uint8_t *hostLines, uint32_t count);

}  // namespace tgaiff
