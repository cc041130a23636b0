// The packets of 1-byte pixels, grey values or colour-map indices, decoded
// in AVX2 vector code, each packet one block of 128 bytes whatever its kind
// and length. This file's code alone is compiled for AVX2, and runs only
// where the processor has it.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

namespace tgaiff {

// What DecodeBytePacketsAvx2 took and gave.
struct BytePacketsDecoded {
    int32_t bytes;    // packet bytes consumed, headers included
    int32_t pixels;   // pixels written
    int32_t packets;  // packets decoded
};

// Decodes whole packets from `packets` into `row` while each one's block of
// 128 bytes lies within `validBytes` and the block it writes within the
// `remaining` pixels of the row, about the last 128 to 256 pixels short of
// the row's end, and stops before a packet it cannot take so. Reads
// nothing past `validBytes` and writes nothing past `remaining` bytes.
[[nodiscard]] BytePacketsDecoded DecodeBytePacketsAvx2(const uint8_t *packets, int32_t validBytes,
                                                       uint8_t *row, int32_t remaining);

}  // namespace tgaiff

#endif
