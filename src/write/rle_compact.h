// Compact run-length packets: the fewest bytes any packets of up to 128
// pixels can give a row.
#pragma once

#include <cstdint>

#include "frame/write_stream.h"
#include "platform/cpu_features.h"

namespace tgaiff {

// The encoder of compact packets for pixels of `pixelBytes` bytes with the
// code of `level`. Besides the packets it keeps a byte per pixel in the
// last `width` bytes of the packet buffer (4 row sizes and the slack).
[[nodiscard]] RleRowEncoder CompactRleEncoderFor(int32_t pixelBytes, SimdLevel level);

}  // namespace tgaiff
