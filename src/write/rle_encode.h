// Run-length encoding of one file row into TGA packets.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"
#include "platform/cpu_features.h"

namespace tgaiff {

// Bytes behind the zero pixel that follows the row in rowBuffer, and behind
// the largest encoded row in the packet buffer, that the encoder may read
// or write past a packet, so that short packets move as whole blocks.
inline constexpr int32_t kEncoderSlackBytes = 32;

// The encoder for pixels of `pixelBytes` bytes with the code of `level`;
// every level encodes exactly as the portable code does.
[[nodiscard]] RleRowEncoder RleEncoderFor(int32_t pixelBytes, SimdLevel level);

// Chooses the handle's encoder for its pixel size, its packet rule and the
// conversion code chosen for the CPU; runs at open and when the rule
// changes, so that encoding a row decides nothing.
void ChooseRleEncoder(IFFHandle &handle);

// The host's choice of packet rule (0 standard, 1 compact) for a writing
// handle with run-length compression that has written no line yet; any
// other value or handle is kParam, and nothing changes.
[[nodiscard]] Status ChoosePacketRule(IFFHandle &handle, int32_t value);

// Encodes the row in rowBuffer into packets at `packets` and returns their
// size in bytes. A row of width pixels of P bytes takes at most width x (1 + P)
// bytes, which the writing handle's packet buffer always holds.
[[nodiscard]] inline int32_t EncodeRleRow(const IFFHandle &handle, uint8_t *packets) {
    return handle.write.encodeRleRow(handle.rowBuffer, handle.width, packets);
}

}  // namespace tgaiff
