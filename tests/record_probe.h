// The one view the tests have of the record behind a handle: a copy of the
// few fields they check, taken at one moment. Tests see the plug-in through
// its entry points; this is for what those cannot show, such as where the
// decoder stands or which line comes next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgaiff::test {

struct RecordProbe {
    // The shared description.
    int32_t file;
    int32_t openMode;  // with the flag bits removed
    bool reading;      // what the entry points take the handle for
    int32_t width;
    int32_t sampleMode;
    int32_t currentLine;
    int32_t lastStatus;
    int32_t tgaImageType;
    int32_t compression;
    int32_t bitsPerPixel;
    int32_t samplesPerPixel;
    int32_t topDown;
    int32_t leftToRight;
    int32_t fileRowBytes;
    int64_t dataOffset;
    int64_t mapOffset;
    int32_t mapBytes;
    int32_t lineBytes;

    // The read stream of a run-length image.
    bool holdsReadBuffers;  // any of its packet, carry or checkpoint buffers
    int32_t pendingSkip;
    int32_t packetCapacity;
    int32_t windowCapacity;  // what one read after a seek back may fill
    int32_t packetBytes;
    int64_t packetsConsumed;  // bytes of the packet buffer before its cursor
    int32_t carryPixels;
    std::vector<uint8_t> carried;  // the carried pixels' bytes
    int32_t pixelsTaken;
    int32_t checkpointRows;

    // The write stream.
    int32_t encodedRowCapacity;  // the size of the buffer of one encoded row
};

// The record behind a live handle value; a failure of the calling test, and
// an empty probe, when the value names none.
[[nodiscard]] RecordProbe Probe(int32_t handle);

// The first `count` bytes of the handle's row buffer.
[[nodiscard]] std::vector<uint8_t> RowBufferBytes(int32_t handle, size_t count);

}  // namespace tgaiff::test
