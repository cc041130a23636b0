// One line of an image being read: its stored row brought into rowBuffer.
#pragma once

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// True when the image has no further line to deliver: it ends at its last
// row, whatever bytes follow the pixel data.
[[nodiscard]] inline bool IsPastLastLine(const IFFHandle &handle) {
    return handle.currentLine + handle.read.pendingSkip >= handle.height;
}

// Brings the next stored row into rowBuffer, reading it whole or decoding
// it from the packets; a compressed image first decodes and discards the
// rows a forward seek left to skip.
Status BringNextRow(IFFHandle &handle);

}  // namespace tgaiff
