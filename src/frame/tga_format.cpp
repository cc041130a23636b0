/*
 * Translates between the 18 file bytes and TgaHeader at fixed offsets, so neither struct padding
 * nor the processor's byte order reaches the file. Decoding takes any values as they come;
 * JudgeTgaHeader decides whether they are acceptable. Encoder and decoder mirror each other, so an
 * offset changed in one must change in the other.
 */
#include "frame/tga_format.h"

namespace tgaiff {

namespace {

// The low byte comes first: 0x40, 0x01 gives 0x40 | 0x100 = 320.
uint16_t LoadLe16(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void StoreLe16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TgaHeader DecodeTgaHeader(const uint8_t (&bytes)[kTgaHeaderBytes]) {
    TgaHeader header{};
    header.idLength = bytes[0];
    header.colorMapType = bytes[1];
    header.imageType = bytes[2];
    // Assembled from bytes because offsets 3 and 5 are odd, unaligned for a uint16_t load.
    header.colorMapFirstEntry = LoadLe16(&bytes[3]);
    header.colorMapLength = LoadLe16(&bytes[5]);
    header.colorMapEntrySize = bytes[7];
    header.xOrigin = LoadLe16(&bytes[8]);
    header.yOrigin = LoadLe16(&bytes[10]);
    header.imageWidth = LoadLe16(&bytes[12]);
    header.imageHeight = LoadLe16(&bytes[14]);
    header.pixelDepth = bytes[16];
    header.imageDescriptor = bytes[17];
    return header;
}

void EncodeTgaHeader(const TgaHeader &header, uint8_t (&bytes)[kTgaHeaderBytes]) {
    bytes[0] = header.idLength;
    bytes[1] = header.colorMapType;
    bytes[2] = header.imageType;
    StoreLe16(&bytes[3], header.colorMapFirstEntry);
    StoreLe16(&bytes[5], header.colorMapLength);
    bytes[7] = header.colorMapEntrySize;
    StoreLe16(&bytes[8], header.xOrigin);
    StoreLe16(&bytes[10], header.yOrigin);
    StoreLe16(&bytes[12], header.imageWidth);
    StoreLe16(&bytes[14], header.imageHeight);
    bytes[16] = header.pixelDepth;
    bytes[17] = header.imageDescriptor;
}

}  // namespace tgaiff
