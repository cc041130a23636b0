/*
 * Builds a random TGA file and keeps beside it what seeks are checked against: the row starts of
 * its packets and every line read forward. The header choices come first because they move the
 * pixel data; the packets are then encoded, wrapped in the file and read back.
 */
#include "rle_image.h"

#include <gtest/gtest.h>

#include "read_support.h"

namespace tgaiff::test {

namespace {

int RandomIn(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

}  // namespace

RleImage MakeRleImage(std::mt19937 &random, uint8_t depth, int maxWidth, bool idField) {
    TgaSpec spec;
    spec.pixelDepth = depth;
    spec.width = static_cast<uint16_t>(RandomIn(random, 1, maxWidth));
    spec.height = static_cast<uint16_t>(RandomIn(random, 1, 60));
    spec.descriptor = static_cast<uint8_t>(RandomIn(random, 0, 3) << 4);
    RleImage image;
    if (idField) {
        spec.idLength = static_cast<uint8_t>(RandomIn(random, 0, 1) * 7);
        image.dataOffset += spec.idLength;
    }
    // The generator is drawn from only at depth 8, so the depth shifts what later draws get.
    image.colorMapped = depth == 8 && RandomIn(random, 0, 1) == 1;
    spec.imageType = depth == 8 ? (image.colorMapped ? 9 : 11) : 10;
    if (image.colorMapped) {
        spec.colorMapType = 1;
        spec.mapLength = 16;
        spec.mapEntryBits = 24;
        // With a 7-byte ID as well, the packets start at 18 + 7 + 48 = 73.
        image.dataOffset += 16 * 3;
    }
    const int pixelBytes = depth / 8;
    const std::vector<uint8_t> pixels =
        RandomPixels(static_cast<size_t>(spec.width) * spec.height, pixelBytes, random);
    image.stream = EncodeRandomPackets(pixels, pixelBytes, spec.width, random);
    spec.pixels = image.stream.packets;
    image.file = BuildTga(spec);
    image.rows = ReadAllLines(image.file, IFF_SAMPLES_RAW);
    return image;
}

RawLineReader::RawLineReader(const std::vector<uint8_t> &bytes) : file(bytes) {
    handle = OpenForReading(file);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
    lineBytes = LineBytesOf(handle);
}

RawLineReader::~RawLineReader() {
    // This runs before `file` is destroyed, so the handle closes while its file still exists.
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace tgaiff::test
