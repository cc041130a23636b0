// The record behind one open image. Everything about an open image lives
// here; the host holds only the handle value that the registry maps to it.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"
#include "tgaiff.h"

namespace tgaiff {

struct IFFHandle;

// Converts one stored row of `width` pixels into a host line.
using RowConversion = void (*)(const uint8_t *row, uint8_t *hostLine, int32_t width);

// Converts one host line into the handle's rowBuffer, in file layout.
using RowPacker = void (*)(const IFFHandle &handle, const uint8_t *hostLine);

// Decodes the next row of a run-length image into rowBuffer; `streamEnded`
// tells whether a refill has already found no byte.
using RleRowDecoder = int32_t (*)(IFFHandle &handle, bool &streamEnded);

// Where the decoder of a run-length image stands at the start of a row: the
// stream offset of the packet the row's first pixel comes from, and how many
// of that packet's pixels earlier rows took (0 to 127).
struct RowCheckpoint {
    uint32_t packetOffset;
    uint32_t pixelsTaken;
};

struct IFFHandle {
    int32_t file;         // the open callback's file number; -1 while none is open
    int32_t openMode;     // open mode with the flag bits removed: 0 and 3 read, 1 writes
    int32_t colorType;    // IFF_COLOR_*
    int32_t width;        // pixels per line
    int32_t height;       // number of lines
    int32_t sampleMode;   // IFF_SAMPLES_*, 0 to 3
    int32_t currentLine;  // the next line to be read or written, 0 the first stored
    IFFFileProcs procs;   // the host's callbacks, copied, or the defaults
    int32_t lastStatus;   // the one status kept between calls: a refused seek

    // Layout of the file.
    uint8_t tgaImageType;     // the header's image type; 0 on writing handles
    int32_t bitsPerPixel;     // bits of one file pixel (15-bit files are held as 16)
    int32_t samplesPerPixel;  // 1 grey or colour-mapped, 3 RGB, 4 RGBA
    int32_t compression;      // IFF_COMPRESS_NONE or IFF_COMPRESS_RLE
    int32_t topDown;          // 1 when the first row stored is the top of the image
    int32_t leftToRight;      // 1 when stored rows run left to right
    int32_t fileRowBytes;     // bytes of one uncompressed row in the file
    int32_t dataOffset;       // file position of the first pixel-data byte
    int32_t mapOffset;        // file position of the colour map; 0 when there is none
    int32_t mapBytes;         // bytes of the colour map; 0 when there is none
    int32_t mapFirstEntry;    // palette index of the map's first entry
    int32_t mapEntryBits;     // bits of one colour-map entry
    int32_t lineBytes;        // bytes of one host line
    int32_t pixelBytes;       // bytes of one file pixel

    // Buffers, owned by the handle from the open to IFFClose.
    uint8_t *rowBuffer;       // one row in file layout
    uint8_t *packetBuffer;    // run-length packets read ahead, or one encoded row
    uint8_t *carryBuffer;     // reading: pixels of a packet that run into the next row
    int32_t packetCapacity;   // size of packetBuffer on a reading handle
    int32_t refillThreshold;  // refill the packet buffer when fewer bytes than this remain

    // Line-transfer state of a run-length image being read.
    uint8_t *packetCursor;       // first packet byte not yet decoded
    int32_t packetBytes;         // valid bytes from packetCursor on
    int32_t carryPixels;         // pixels waiting in carryBuffer
    int32_t pendingSkip;         // rows to decode and discard before the next line
    int64_t streamOffset;        // file position just after the last buffered packet byte
    int32_t streamMoved;         // 1 when the file must return to streamOffset before the next refill
    int64_t failedRowEnd;        // where the stream gave out under a row that failed; 0 when none did
    int32_t pixelsTaken;         // pixels of the packet at packetCursor that belong to earlier rows
    int64_t carryPacketOffset;   // stream offset of the packet the carried pixels come from
    int32_t carryPacketPixels;   // that packet's pixel count
    RleRowDecoder decodeRleRow;  // the packet decoder for the pixel size, chosen at open

    // Rows of a run-length image whose start is known, so that a seek resumes
    // decoding there: one checkpoint a row, obtained at open.
    RowCheckpoint *checkpoints;
    int32_t checkpointRows;  // rows 0 to checkpointRows - 1 have their checkpoint

    // The conversion code chosen for this CPU at open; every later choice of
    // a row conversion takes it from here.
    SimdLevel simdLevel;

    // Reading: the row conversion chosen for the depth, sample mode and pixel order.
    RowConversion unpackRow;

    // Writing: the row conversion for the file's depth, chosen at open.
    RowPacker packRow;
};

// Modes 0 and 3 open for reading; every other kept mode writes.
[[nodiscard]] inline bool IsReadingHandle(const IFFHandle &handle) {
    return handle.openMode == IFF_OPEN_READ || handle.openMode == 3;
}

// Releases the handle's buffers, leaving the fields at none.
void ReleaseBuffers(IFFHandle &handle);

// Sets lineBytes from the geometry and the sample mode.
void ComputeLineBytes(IFFHandle &handle);

}  // namespace tgaiff
