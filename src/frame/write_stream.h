// The state of an image being written beyond the shared description: the
// buffer of one encoded row and the encoder chosen for it. Plain data held
// inside the handle record, for the same reasons as the read stream; only
// src/write/ touches it.
#pragma once

#include <cstdint>

#include "frame/tga_format.h"

namespace tgaiff {

// Encodes the row of `width` pixels at `row` into packets at `packets` and
// returns their size in bytes.
using RleRowEncoder = int32_t (*)(const uint8_t *row, int32_t width, uint8_t *packets);

// How run-length rows are cut into packets: the standard rule (runs first,
// raw packets of wholly different neighbours, at most 127 pixels), or the
// shortest packets for each row. The values are the interface's.
enum class PacketRule : int32_t { kStandard = 0, kCompact = 1 };

struct WriteStream {
    uint8_t *packetBuffer;       // one encoded row, obtained at open and released at close
    int32_t packetCapacity;      // its size without the encoder's slack
    PacketRule packetRule;       // standard unless the host asks before the first line
    RleRowEncoder encodeRleRow;  // the encoder for the pixel size and rule
    int64_t rowsEndOffset;       // run-length: the file offset after the last row written whole

    // The start of the file: header, image ID field and colour map.
    uint8_t imageId[kTgaIdMaxBytes];  // the ID field's bytes; its length is header byte 0
    int32_t startPending;             // 1 when the file's start differs from what the host asked for
    int32_t mapWritten;               // 1 once the host's palette is in the file
    int32_t linesBegun;               // 1 once a line transfer has reached the file: the start is fixed
    int32_t indicesChecked;           // 1 while the map is shorter than the indices reach: lines are checked
};

}  // namespace tgaiff
