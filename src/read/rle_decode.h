// Run-length decoding of the packet stream of image types 9, 10 and 11.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Bytes behind rowBuffer and behind packetCapacity bytes of packetBuffer that
// the decoder may write or read past a row or a packet, so that short copies
// and fills move whole blocks. What lands there is never delivered.
inline constexpr int32_t kBufferSlackBytes = 64;

// Chooses the packet decoder for the handle's pixel size; runs at open.
void ChooseRleDecoder(IFFHandle &handle);

// Empties the packet buffer and the carry: the stream starts again at
// `packetOffset`, where the file stands, and the first `pixelsTaken` pixels
// of the packet there belong to rows before the next one. A `windowStart`
// other than 0, at or before `packetOffset`, is where the file stands
// instead: the first refill reads from there up to refillEnd, as much as
// the whole buffer holds, and the bytes before the stream stay buffered for
// the seeks back after this one.
void RestartPacketStream(IFFHandle &handle, int64_t packetOffset, int32_t pixelsTaken, int64_t windowStart);

// Restarts the stream as RestartPacketStream would, without a callback,
// when the packet buffer holds the file's bytes from `packetOffset` up to
// `bytesEnd`; false, changing nothing, when it does not.
[[nodiscard]] bool RestartInBuffer(IFFHandle &handle, int64_t packetOffset, int32_t pixelsTaken,
                                   int64_t bytesEnd);

// Decodes the next stored row into rowBuffer. When the stream ends before
// the row is complete it returns Status::kRead and leaves the stream as it
// was before the call, so that a later call decodes the same row again.
// With a host's `line`, where the host's layout is the stored row's own
// (8-bit pixels stored left to right), the row is decoded straight into it
// when the buffered packets hold every byte the row can take, so that it
// cannot fail: `intoLine` then tells that the line holds the row and
// rowBuffer does not. Otherwise the line is untouched.
Status FetchRleRow(IFFHandle &handle, uint8_t *line, bool &intoLine);

// Moves over the next stored row as FetchRleRow would, and fails alike, but
// decodes none of its pixels: rowBuffer keeps what it held.
Status SkipRleRow(IFFHandle &handle);

}  // namespace tgaiff
