// One line of an image being written: packed into rowBuffer and written as
// it is or as run-length packets.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Converts the host line at `hostLine` into the next stored row and writes it.
Status WriteNextRow(IFFHandle &handle, const uint8_t *hostLine);

}  // namespace tgaiff
