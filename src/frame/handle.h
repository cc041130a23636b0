// The record behind one open image. Everything about an open image lives
// here, grouped by owner: the shared description that both directions and
// the entry points use, the read stream that only src/read/ touches and the
// write stream that only src/write/ touches. The host holds only the handle
// value that the registry maps to it.
#pragma once

#include <cstdint>

#include "frame/file_procs.h"
#include "frame/read_stream.h"
#include "frame/status.h"
#include "frame/tga_format.h"
#include "frame/write_stream.h"
#include "platform/cpu_features.h"
#include "tgaiff.h"

namespace tgaiff {

// Converts one row of `width` pixels from one layout into the other: a
// stored row into a host line when reading, a host line into a stored row
// when writing.
using RowConversion = void (*)(const uint8_t *from, uint8_t *to, int32_t width);

struct IFFHandle {
    int32_t file;         // the open callback's file number; -1 while none is open
    int32_t openMode;     // open mode with the flag bits removed: 0 and 3 read, 1 writes
    int32_t colorType;    // IFF_COLOR_*
    int32_t width;        // pixels per line
    int32_t height;       // number of lines
    int32_t sampleMode;   // IFF_SAMPLES_*, 0 to 4
    int32_t currentLine;  // the next line to be read or written, 0 the first stored
    FileProcs procs;      // the host's callbacks, copied, or the defaults
    Status lastStatus;    // the one status kept between calls: a refused seek

    // Where the next row transfer stands (frame/row_position.h).
    int32_t fileMoved;  // 1 when the file may stand elsewhere than where the next transfer begins
    // Reading an uncompressed image: the bytes of the rows from currentLine
    // on already in rowBuffer, whole rows read ahead and a cut row's start,
    // and where in rowBuffer they begin, behind the rows delivered from it.
    int32_t rowBytesHeld;
    int32_t rowBytesHeldAt;
    int32_t readAhead;  // 1 while lines go in order: a read fetches as many rows as rowBuffer holds

    // Layout of the file.
    // The 18 header bytes: as read, or as the file being written holds them
    // (or will, once a start that failed to be written is written again).
    uint8_t headerBytes[kTgaHeaderBytes];
    uint8_t tgaImageType;     // the header's image type; 0 on writing handles
    int32_t bitsPerPixel;     // bits of one file pixel (15-bit files are held as 16)
    int32_t samplesPerPixel;  // 1 grey or colour-mapped, 2 grey with alpha written, 3 RGB, 4 RGBA
    int32_t compression;      // IFF_COMPRESS_NONE or IFF_COMPRESS_RLE
    int32_t topDown;          // 1 when the first row stored is the top of the image
    int32_t leftToRight;      // 1 when stored rows run left to right
    int32_t fileRowBytes;     // bytes of one uncompressed row in the file
    int32_t transferRows;     // uncompressed: whole rows rowBuffer holds, the most one callback moves
    int64_t dataOffset;       // file position of the first pixel-data byte
    int64_t mapOffset;        // file position of the colour map; 0 when there is none
    int32_t mapBytes;         // bytes of the colour map; 0 when there is none
    int32_t mapFirstEntry;    // palette index of the map's first entry
    int32_t mapEntryBits;     // bits of one colour-map entry
    int32_t lineBytes;        // bytes of one host line
    int32_t pixelBytes;       // bytes of one file pixel

    // Rows in file layout, owned by the handle from the open to IFFClose: one
    // row of a run-length image, transferRows rows of an uncompressed one.
    uint8_t *rowBuffer;

    // The conversion code chosen for this CPU at open; every later choice of
    // a row conversion or codec takes it from here.
    SimdLevel simdLevel;

    // The row conversion chosen for the depth, sample mode and pixel order.
    RowConversion convertRow;

    ReadStream read;
    WriteStream write;

    // Owned by the registry (frame/handle_registry.cpp): the calls that have
    // pinned the record, counted under its lock; the calls that have let it
    // go, each stored by the call itself without the lock; 1 once closed.
    uint32_t callsEntered;
    uint32_t callsLeft;
    uint32_t closed;
};

// Modes 0 and 3 open for reading; every other kept mode writes.
[[nodiscard]] constexpr bool IsReadingMode(int32_t openMode) {
    return openMode == IFF_OPEN_READ || openMode == 3;
}

[[nodiscard]] inline bool IsReadingHandle(const IFFHandle &handle) {
    return IsReadingMode(handle.openMode);
}

// Sets lineBytes from the geometry and the sample mode.
void ComputeLineBytes(IFFHandle &handle);

}  // namespace tgaiff
