// The 18-byte TGA file header and the format's fixed values, shared by the
// reader and the writer.
#pragma once

#include <cstdint>

namespace tgaiff {

inline constexpr int32_t kTgaHeaderBytes = 18;

// The image ID field follows the header; its length is header byte 0.
inline constexpr int32_t kTgaIdMaxBytes = 255;

// The TGA 2.0 footer ends the file: the extension area's offset (4 bytes,
// 0 for none), the developer directory's offset (4 bytes), then the
// signature "TRUEVISION-XFILE." and a zero byte. The extension area is a
// fixed 495 bytes.
inline constexpr int32_t kTgaFooterBytes = 26;
inline constexpr int32_t kTgaFooterSignatureAt = 8;
inline constexpr char kTgaFooterSignature[] = "TRUEVISION-XFILE.";  // with its zero byte: 18
inline constexpr int32_t kTgaExtensionBytes = 495;

// TGA image types.
inline constexpr uint8_t kTgaColorMapped = 1;
inline constexpr uint8_t kTgaTrueColor = 2;
inline constexpr uint8_t kTgaGray = 3;
inline constexpr uint8_t kTgaRleColorMapped = 9;
inline constexpr uint8_t kTgaRleTrueColor = 10;
inline constexpr uint8_t kTgaRleGray = 11;
// Types the format defines that this plug-in neither reads nor writes.
inline constexpr uint8_t kTgaNoImageData = 0;
inline constexpr uint8_t kTgaHuffmanColorMapped = 32;
inline constexpr uint8_t kTgaHuffmanQuadtree = 33;

// imageDescriptor bits: bits 0-3 count a pixel's attribute (alpha) bits,
// bits 4 and 5 give the pixel order.
inline constexpr uint8_t kTgaAlphaBits8 = 0x08;
inline constexpr uint8_t kTgaRightToLeft = 0x10;
inline constexpr uint8_t kTgaTopDown = 0x20;

// A run-length packet header: bit 7 marks a run, bits 6-0 hold the pixel
// count minus 1, so a packet covers 1 to 128 pixels.
inline constexpr uint8_t kRunPacket = 0x80;
inline constexpr uint8_t kPacketCountBits = 0x7F;
inline constexpr int32_t kPacketPixels = 128;

// Bytes of one colour-map entry: 15-bit entries take two, like 16-bit ones.
[[nodiscard]] constexpr int32_t MapEntryBytes(int32_t entryBits) {
    return (entryBits + 7) / 8;
}

// The host palette that colour maps are exchanged as: 256 entries of red,
// green, blue.
inline constexpr int32_t kPaletteEntries = 256;
inline constexpr int32_t kPaletteEntryBytes = 3;
inline constexpr int32_t kPaletteBytes = kPaletteEntries * kPaletteEntryBytes;

struct TgaHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapFirstEntry;
    uint16_t colorMapLength;
    uint8_t colorMapEntrySize;
    uint16_t xOrigin;
    uint16_t yOrigin;
    uint16_t imageWidth;
    uint16_t imageHeight;
    uint8_t pixelDepth;
    uint8_t imageDescriptor;
};

// Field by field from the file's little-endian bytes.
[[nodiscard]] TgaHeader DecodeTgaHeader(const uint8_t (&bytes)[kTgaHeaderBytes]);

void EncodeTgaHeader(const TgaHeader &header, uint8_t (&bytes)[kTgaHeaderBytes]);

}  // namespace tgaiff
