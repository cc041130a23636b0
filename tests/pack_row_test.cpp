// Row packing: host lines into file rows at every depth and sample mode, and
// the host's lines found lineBytes apart within one call.
#include <gtest/gtest.h>

#include "plugin_test.h"
#include "write/pack_row.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

struct Image {
    int32_t colorType;
    int32_t bitsPerSample;
    int32_t sampleMode;
};

// Host bytes per pixel of an image being written.
size_t HostPixelBytes(const Image &image) {
    if (image.colorType == IFF_COLOR_GRAYALPHA) {
        return 2;
    }
    if (image.colorType != IFF_COLOR_RGB) {
        return 1;
    }
    return image.bitsPerSample == 8 || image.sampleMode != IFF_SAMPLES_RAW ? 3 : 2;
}

class PackRowTest : public PluginTest {
protected:
    // Writes `host` as one line of an uncompressed image and returns the row in the file.
    static std::vector<uint8_t> WrittenRow(const Image &image, const std::vector<uint8_t> &host);
};

std::vector<uint8_t> PackRowTest::WrittenRow(const Image &image, const std::vector<uint8_t> &host) {
    MemoryFile file;
    const auto width = static_cast<int32_t>(host.size() / HostPixelBytes(image));
    int32_t handle =
        OpenForWriting(file, WriteInfo(image.colorType, image.bitsPerSample, IFF_COMPRESS_NONE, width));
    EXPECT_GT(handle, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, image.sampleMode, 0, nullptr), IFF_OK);
    const auto dataOffset = static_cast<size_t>(Probe(handle).dataOffset);
    EXPECT_EQ(IFFPutLine(handle, 1, host.data()), IFF_OK);
    EXPECT_EQ(Probe(handle).currentLine, 1);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    return BytesFrom(file, dataOffset);
}

TEST_F(PackRowTest, ConvertsEachHostPixelIntoItsFileLayout) {
    struct Case {
        Image image;
        const char *host;
        const char *file;
    };
    constexpr int32_t kGray = IFF_COLOR_GRAY;
    constexpr int32_t kMapped = IFF_COLOR_PALETTE;
    constexpr int32_t kRgb = IFF_COLOR_RGB;
    constexpr int32_t kGrayAlpha = IFF_COLOR_GRAYALPHA;
    const Case cases[] = {
        {{kGray, 8, 3}, "00 7F 80 FF", "00 7F 80 FF"},
        {{kGray, 8, 0}, "01 02 03", "01 02 03"},
        {{kMapped, 8, 1}, "05 FF 00", "05 FF 00"},
        {{kRgb, 8, 3}, "30 20 10 01 02 03", "10 20 30 03 02 01"},
        {{kRgb, 8, 0}, "30 20 10", "10 20 30"},
        // 16 bits, sample modes 2 and 3: the top five bits of each sample.
        {{kRgb, 5, 3}, "FF 80 00 FF FF FF C8 64 32", "00 7E FF 7F 86 65"},
        {{kRgb, 5, 2}, "FF 80 00 FF FF FF C8 64 32", "00 7E FF 7F 86 65"},
        {{kRgb, 5, 3}, "00 FF 00 07 07 07", "E0 03 00 00"},
        {{kRgb, 5, 2}, "00 FF 00 07 07 07", "E0 03 00 00"},
        // What mode 3 reads back from 0x7FFF is written as 0x7FFF again.
        {{kRgb, 5, 3}, "FB FB FB", "FF 7F"},
        // Mode 1: the low five bits of each sample.
        {{kRgb, 5, 1}, "1F 10 00 3F 2F 21", "00 7E E1 7D"},
        {{kRgb, 5, 1}, "00 1F 00 10 10 10", "E0 03 10 42"},
        // Mode 0: the file's words as the host gives them, attribute bit included.
        {{kRgb, 5, 0}, "FF FF 34 12 00 80", "FF FF 34 12 00 80"},
        // Mode 4: s x 31 / 255 rounded (128 gives 16, 200 gives 24, 4 gives 0, 5 gives 1).
        {{kRgb, 5, 4}, "FF 80 00 C8 64 32", "00 7E 86 61"},
        {{kRgb, 5, 4}, "04 05 FB", "3F 00"},
        // What mode 4 reads back from 0x7FFF is written as 0x7FFF again.
        {{kRgb, 5, 4}, "FF FF FF", "FF 7F"},
        // Grey with alpha: the host's grey and alpha as they come, in every mode.
        {{kGrayAlpha, 8, 3}, "10 80 FF 00 00 FF", "10 80 FF 00 00 FF"},
        {{kGrayAlpha, 8, 0}, "10 80", "10 80"},
        {{kGrayAlpha, 8, 4}, "01 02", "01 02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.image.colorType << " bits " << c.image.bitsPerSample
                                        << " mode " << c.image.sampleMode << " host " << c.host);
        EXPECT_EQ(WrittenRow(c.image, Hex(c.host)), Hex(c.file));
    }
}

TEST_F(PackRowTest, PacksRgbaAndLeavesDepthsWithoutAConversionAlone) {
    struct Case {
        int32_t bitsPerPixel;
        int32_t width;
        const char *host;
        const char *row;  // rowBuffer afterwards, from a buffer of AA bytes
    };
    const Case cases[] = {
        {32, 2, "30 20 10 40 01 02 03 04", "10 20 30 40 03 02 01 04"},
        // Depths without a conversion leave the row as it was.
        {15, 2, "01 02 03 04", "AA AA AA AA"},
        {4, 8, "01 02 03 04", "AA AA AA AA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        const std::vector<uint8_t> expected = Hex(c.row);
        std::vector<uint8_t> row(expected.size(), 0xAA);
        IFFHandle handle{};
        handle.bitsPerPixel = c.bitsPerPixel;
        handle.width = c.width;
        handle.fileRowBytes = static_cast<int32_t>(row.size());
        handle.rowBuffer = row.data();
        ChooseRowPacking(handle);
        PackRow(handle, Hex(c.host).data());
        EXPECT_EQ(row, expected);
    }
}

// One call of n lines writes what n calls of one line write, so every line
// of a call is taken from where it lies, lineBytes after the one before.
TEST_F(PackRowTest, ManyLinesInOneCallAreReadLineBytesApart) {
    const Image images[] = {
        {IFF_COLOR_GRAY, 8, 3}, {IFF_COLOR_PALETTE, 8, 0}, {IFF_COLOR_RGB, 8, 3},
        {IFF_COLOR_RGB, 5, 0},  {IFF_COLOR_RGB, 5, 1},     {IFF_COLOR_RGB, 5, 2},
        {IFF_COLOR_RGB, 5, 3},  {IFF_COLOR_RGB, 5, 4},     {IFF_COLOR_GRAYALPHA, 8, 3},
    };
    std::mt19937 random(99);
    for (const Image &image : images) {
        for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
            SCOPED_TRACE(testing::Message()
                         << "colour " << image.colorType << " bits " << image.bitsPerSample << " mode "
                         << image.sampleMode << " compression " << compression);
            constexpr int32_t kWidth = 9;
            constexpr int32_t kLines = 4;
            const size_t lineBytes = kWidth * HostPixelBytes(image);
            const std::vector<uint8_t> lines = RandomBytes(random, kLines * lineBytes);
            MemoryFile together;
            MemoryFile apart;
            for (MemoryFile *file : {&together, &apart}) {
                IFFImageInfo info =
                    WriteInfo(image.colorType, image.bitsPerSample, compression, kWidth, kLines);
                int32_t handle = OpenMemory(*file, IFF_OPEN_WRITE, &info);
                ASSERT_GT(handle, 0);
                ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, image.sampleMode, 0, nullptr), IFF_OK);
                int16_t reported = 0;
                ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reported), IFF_OK);
                EXPECT_EQ(static_cast<size_t>(reported), lineBytes);
                if (file == &together) {
                    EXPECT_EQ(IFFPutLine(handle, kLines, lines.data()), IFF_OK);
                } else {
                    for (size_t line = 0; line < kLines; ++line) {
                        EXPECT_EQ(IFFPutLine(handle, 1, lines.data() + line * lineBytes), IFF_OK);
                    }
                }
                EXPECT_EQ(Probe(handle).currentLine, kLines);
                EXPECT_EQ(IFFClose(handle), IFF_OK);
            }
            EXPECT_EQ(together.bytes, apart.bytes);
            // Uncompressed rows lie one after another, so one write takes them
            // all; run-length rows are written one by one either way.
            const int apartWrites = apart.CountOf(Callback::Write);
            EXPECT_EQ(together.CountOf(Callback::Write),
                      compression == IFF_COMPRESS_NONE ? apartWrites - kLines + 1 : apartWrites);
        }
    }
}

TEST_F(PackRowTest, SampleModeChangesTakeEffectFromTheNextLine) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 1, 3));
    ASSERT_GT(handle, 0);
    const std::vector<uint8_t> host = Hex("1F 10 00");
    ASSERT_EQ(IFFPutLine(handle, 1, host.data()), IFF_OK);
    ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_UNSCALED, 0, nullptr), IFF_OK);
    ASSERT_EQ(IFFPutLine(handle, 1, host.data()), IFF_OK);
    ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
    ASSERT_EQ(IFFPutLine(handle, 1, host.data()), IFF_OK);
    // Mode 3 keeps the top bits (3, 2, 0), mode 1 the low bits (31, 16, 0),
    // mode 0 the first two bytes as they are.
    EXPECT_EQ(BytesFrom(file, 18), Hex("40 0C 00 7E 1F 10"));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
