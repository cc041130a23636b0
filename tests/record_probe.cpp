/*
 * Copies chosen fields of a handle's record, or the start of its row buffer, into values that
 * belong to the test. Both functions find the record through one helper, which marks the running
 * test as failed when the handle names none, and they then return an empty result. Nothing is
 * written to the record, so a test can probe between any two calls.
 */
#include "record_probe.h"

#include <gtest/gtest.h>

#include "frame/handle.h"
#include "frame/handle_registry.h"

namespace tgaiff::test {

namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot stand in this function. Callers
// must therefore check for null themselves.
const IFFHandle *RecordOf(int32_t handle) {
    const IFFHandle *record = FindHandle(handle);
    EXPECT_NE(record, nullptr) << "handle " << handle << " names no record";
    return record;
}

}  // namespace

RecordProbe Probe(int32_t handle) {
    const IFFHandle *record = RecordOf(handle);
    if (record == nullptr) {
        return RecordProbe{};
    }
    const ReadStream &stream = record->read;
    const uint8_t *carry = stream.carryBuffer;
    // The carry is counted in pixels but copied in bytes: one carried 24-bit pixel gives 3. It
    // holds only for carryPixels, not for the buffer's capacity.
    const auto carriedBytes =
        static_cast<size_t>(stream.carryPixels) * static_cast<size_t>(record->pixelBytes);
    // Designated initializers must follow the order in which RecordProbe declares its fields. The
    // vector is a copy, so the probe stays valid after later reads or the close; missing buffers
    // give 0 bytes consumed and an empty carry.
    return RecordProbe{
        .file = record->file,
        .openMode = record->openMode,
        .reading = IsReadingHandle(*record),
        .width = record->width,
        .sampleMode = record->sampleMode,
        .currentLine = record->currentLine,
        .lastStatus = InterfaceCode(record->lastStatus),
        .tgaImageType = record->tgaImageType,
        .compression = record->compression,
        .bitsPerPixel = record->bitsPerPixel,
        .samplesPerPixel = record->samplesPerPixel,
        .topDown = record->topDown,
        .leftToRight = record->leftToRight,
        .fileRowBytes = record->fileRowBytes,
        .dataOffset = record->dataOffset,
        .mapOffset = record->mapOffset,
        .mapBytes = record->mapBytes,
        .lineBytes = record->lineBytes,
        .holdsReadBuffers =
            stream.packetBuffer != nullptr || carry != nullptr || stream.checkpoints != nullptr,
        .pendingSkip = stream.pendingSkip,
        .packetCapacity = stream.packetCapacity,
        .windowCapacity = stream.windowCapacity,
        .packetBytes = stream.packetBytes,
        .packetsConsumed = stream.packetCursor == nullptr ? 0 : stream.packetCursor - stream.packetBuffer,
        .carryPixels = stream.carryPixels,
        .carried =
            carry == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(carry, carry + carriedBytes),
        .pixelsTaken = stream.pixelsTaken,
        .checkpointRows = stream.checkpointRows,
        .encodedRowCapacity = record->write.packetCapacity,
    };
}

// The caller must keep count within the row buffer, as the size is not checked here. A handle
// without such a buffer gives an empty vector.
std::vector<uint8_t> RowBufferBytes(int32_t handle, size_t count) {
    const IFFHandle *record = RecordOf(handle);
    if (record == nullptr || record->rowBuffer == nullptr) {
        return {};
    }
    return std::vector<uint8_t>(record->rowBuffer, record->rowBuffer + count);
}

}  // namespace tgaiff::test
