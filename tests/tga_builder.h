// Builds small TGA files in code, so each test shows its whole input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tgaiff::test {

struct TgaSpec {
    uint8_t imageType = 2;
    uint8_t pixelDepth = 24;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t descriptor = 0;
    uint8_t idLength = 0;  // the ID field is filled with 'I' bytes
    uint8_t colorMapType = 0;
    uint16_t mapFirstEntry = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    std::vector<uint8_t> map;     // colour-map bytes; zeros of the declared size when empty
    std::vector<uint8_t> pixels;  // pixel data or packets, appended as they are
};

[[nodiscard]] std::vector<uint8_t> BuildTga(const TgaSpec &spec);

// Run-length packets: a header byte (bit 7 run, bits 6-0 pixels minus 1),
// then one pixel value for a run or one for each pixel of a raw packet.
void AppendRunPacket(std::vector<uint8_t> &packets, int pixels, const uint8_t *value, int pixelBytes);
void AppendRawPacket(std::vector<uint8_t> &packets, int pixels, const uint8_t *values, int pixelBytes);

// `pixels` as raw packets of 128 pixels, the last one shorter.
[[nodiscard]] std::vector<uint8_t> RawPackets(const std::vector<uint8_t> &pixels, int pixelBytes);

struct PacketStream {
    std::vector<uint8_t> packets;
    // For each row, the stream bytes up to the end of the packet that holds
    // the row's last pixel: what must be present for the row to decode.
    std::vector<size_t> rowEnds;
    // For each row, the stream offset of the packet that holds the row's
    // first pixel, and how many of that packet's pixels come before the row.
    std::vector<size_t> rowStarts;
    std::vector<int> rowStartPixelsBefore;
};

// Encodes rows of `width` pixels (`pixels`, the rows one after another) as a
// random valid packet stream: runs over repeated pixels and raw packets, of
// 1 to 128 pixels, that end wherever they fall, inside rows or rows later.
[[nodiscard]] PacketStream EncodeRandomPackets(const std::vector<uint8_t> &pixels, int pixelBytes, int width,
                                               std::mt19937 &random);

// Random pixel values in stretches, some of one repeated value, so that
// runs of every length occur.
[[nodiscard]] std::vector<uint8_t> RandomPixels(size_t count, int pixelBytes, std::mt19937 &random);

}  // namespace tgaiff::test
