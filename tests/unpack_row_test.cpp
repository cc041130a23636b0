// Row conversion: each file pixel layout into the host's, one table per
// depth and sample mode, for rows stored left to right and right to left,
// uncompressed and run-length encoded.
#include <gtest/gtest.h>

#include <vector>

#include "plugin_test.h"
#include "read/unpack_row.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

// Nearly every test lists pixels as stored next to the bytes the host should get, and passes them
// to ExpectConversion. That helper lays the cases side by side as a one-row TGA in memory, opens
// it through the plug-in, sets the sample mode, fetches the line and compares it byte for byte.
// Two tests go their own way: one changes the mode between two lines of one file, and the last
// fills in a handle by hand and calls ChooseRowConversion and UnpackRow directly.
class UnpackRowTest : public PluginTest {};

struct PixelCase {
    std::vector<uint8_t> file;  // one pixel as stored
    std::vector<uint8_t> host;  // what the host receives for it
};

using Bytes = std::vector<uint8_t>;

// One row holding every case's pixel, read through the plug-in in every
// storage order and both compressions; the line must be exactly the host
// pixels, in reverse pixel order when the row is stored right to left.
void ExpectConversion(uint8_t imageType, uint8_t depth, int32_t sampleMode,
                      const std::vector<PixelCase> &cases) {
    Bytes row;
    for (const PixelCase &c : cases) {
        row.insert(row.end(), c.file.begin(), c.file.end());
    }
    // The first case sets the pixel size for the whole row, so the list must not be empty and
    // every stored pixel in it must have the same length.
    const int pixelBytes = static_cast<int>(cases[0].file.size());
    // Bit 4 of the descriptor marks rows stored right to left. The row order bit stays clear in
    // both values, which makes no difference to an image of one row.
    for (uint8_t descriptor : {uint8_t{0}, uint8_t{0x10}}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << int(imageType) << " depth " << int(depth) << " mode " << sampleMode
                         << (descriptor != 0 ? " right to left" : "") << (compressed ? " rle" : ""));
            TgaSpec spec;
            // In TGA the run-length types are the plain ones plus 8: 1 becomes 9, 2 becomes 10 and
            // 3 becomes 11.
            spec.imageType = static_cast<uint8_t>(compressed ? imageType + 8 : imageType);
            spec.pixelDepth = depth;
            spec.width = static_cast<uint16_t>(cases.size());
            spec.descriptor = descriptor;
            // RawPackets writes no runs, so a list of up to 128 cases becomes one header byte
            // followed by the same bytes as the plain row.
            spec.pixels = compressed ? RawPackets(row, pixelBytes) : row;
            Bytes expected;
            for (size_t i = 0; i < cases.size(); ++i) {
                // The file keeps the order of the cases and only the expectation is turned round.
                // With three cases stored right to left, the first host pixel is that of case 2.
                const PixelCase &c = cases[descriptor != 0 ? cases.size() - 1 - i : i];
                expected.insert(expected.end(), c.host.begin(), c.host.end());
            }
            MemoryFile file(BuildTga(spec));
            int32_t handle = OpenForReading(file);
            // An ASSERT leaves only this helper, not the test that called it, so a failure here
            // skips the remaining storage orders but not the caller's next ExpectConversion.
            ASSERT_GT(handle, 0);
            // The mode has to be set before the line size is asked for, because the size depends
            // on it: a 16-bit pixel fills 2 bytes in raw mode and 3 in the other modes.
            ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr), IFF_OK);
            EXPECT_EQ(LineBytesOf(handle), static_cast<int32_t>(expected.size()))
                << "the line size is what one line fills";
            Lines line = GetLines(handle, 1, static_cast<int32_t>(expected.size()));
            EXPECT_EQ(line.status, IFF_OK);
            EXPECT_EQ(line.bytes, expected);
            EXPECT_TRUE(line.guardIntact) << "nothing is written past the line";
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

// The 16-bit word of red, green and blue fields, as stored (little-endian).
Bytes Word(int red, int green, int blue, int attribute = 0) {
    // Each colour must lie in 0 to 31, or it would spill into the field above. Word(1, 2, 3) is
    // 1024 + 64 + 3 = 0x0443, stored as 0x43 0x04, which is one of the pixels of the raw mode
    // test.
    int word = attribute << 15 | red << 10 | green << 5 | blue;
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

TEST_F(UnpackRowTest, EightBitPixelsAreCopied) {
    const std::vector<PixelCase> cases = {{{1}, {1}}, {{2}, {2}}, {{3}, {3}}, {{0}, {0}}, {{0xFF}, {0xFF}}};
    for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
        ExpectConversion(1, 8, mode, cases);  // colour-map indexes
        ExpectConversion(3, 8, mode, cases);  // grey values
    }
}

TEST_F(UnpackRowTest, SixteenBitRawModeKeepsTheStoredBytes) {
    const std::vector<PixelCase> cases = {
        {{0xFF, 0x7F}, {0xFF, 0x7F}},
        {{0x00, 0x80}, {0x00, 0x80}},  // the attribute bit stays
        {{0x43, 0x04}, {0x43, 0x04}},
        {{0xE0, 0x03}, {0xE0, 0x03}},
    };
    ExpectConversion(2, 16, IFF_SAMPLES_RAW, cases);
    // Depth 15 also takes two bytes a pixel, and raw mode hands over even its top bit unchanged.
    ExpectConversion(2, 15, IFF_SAMPLES_RAW, cases);
}

TEST_F(UnpackRowTest, SixteenBitUnscaledModeGivesTheFiveBitValues) {
    // Each word becomes three bytes, red first. The attribute bit must not leak into red: Word(9,
    // 17, 24, 1) still gives 9, 17, 24.
    const std::vector<PixelCase> cases = {
        {Word(31, 31, 31), {31, 31, 31}}, {Word(0, 31, 0), {0, 31, 0}},      {Word(0, 0, 0, 1), {0, 0, 0}},
        {Word(16, 16, 16), {16, 16, 16}}, {Word(31, 0, 0), {31, 0, 0}},      {Word(0, 0, 31), {0, 0, 31}},
        {Word(1, 2, 3), {1, 2, 3}},       {Word(9, 17, 24, 1), {9, 17, 24}},
    };
    ExpectConversion(2, 16, IFF_SAMPLES_UNSCALED, cases);
    ExpectConversion(2, 15, IFF_SAMPLES_UNSCALED, cases);
}

TEST_F(UnpackRowTest, SixteenBitShiftedModePutsTheValuesInTheTopBits) {
    // Each value moves up by three bits and the low three stay zero: 9 gives 72, 17 gives 136, and
    // the largest, 31, gives 248 rather than 255.
    const std::vector<PixelCase> cases = {
        {Word(31, 31, 31), {248, 248, 248}}, {Word(0, 31, 0), {0, 248, 0}},
        {Word(0, 0, 0, 1), {0, 0, 0}},       {Word(16, 16, 16), {128, 128, 128}},
        {Word(1, 2, 3), {8, 16, 24}},        {Word(31, 0, 0), {248, 0, 0}},
        {Word(0, 0, 31), {0, 0, 248}},       {Word(9, 17, 24, 1), {72, 136, 192}},
    };
    ExpectConversion(2, 16, IFF_SAMPLES_SHIFTED, cases);
}

TEST_F(UnpackRowTest, SixteenBitReplicatedModeRepeatsTheTopTwoBits) {
    // The result is v << 3 with v >> 3 in its lowest two bits, while bit 2 stays clear. So 31
    // gives 248 + 3 = 251, 8 gives 64 + 1 = 65, and 1 gives 8 because its top two bits are zero.
    const std::vector<PixelCase> cases = {
        {Word(31, 31, 31), {251, 251, 251}}, {Word(0, 31, 0), {0, 251, 0}},  {Word(0, 0, 0, 1), {0, 0, 0}},
        {Word(16, 16, 16), {130, 130, 130}}, {Word(1, 8, 24), {8, 65, 195}}, {Word(0, 0, 31), {0, 0, 251}},
        {Word(31, 0, 0), {251, 0, 0}},
    };
    ExpectConversion(2, 16, IFF_SAMPLES_REPLICATED, cases);
    ExpectConversion(2, 15, IFF_SAMPLES_REPLICATED, cases);
}

// v x 255 / 31 rounded to the nearest: 31 gives 255, 16 gives 132 (131.6).
TEST_F(UnpackRowTest, SixteenBitScaledModeScalesToTheFullByte) {
    // The values 8 and 24 tell this mode from bit replication: they give 66 (65.8) and 197 (197.4)
    // here, but 65 and 195 there.
    const std::vector<PixelCase> cases = {
        {Word(31, 31, 31), {255, 255, 255}}, {Word(0, 31, 0), {0, 255, 0}},
        {Word(0, 0, 0, 1), {0, 0, 0}},       {Word(16, 16, 16), {132, 132, 132}},
        {Word(1, 8, 24), {8, 66, 197}},      {Word(0, 0, 31), {0, 0, 255}},
        {Word(31, 0, 0), {255, 0, 0}},       {Word(3, 9, 17, 1), {25, 74, 140}},
    };
    ExpectConversion(2, 16, IFF_SAMPLES_SCALED, cases);
    ExpectConversion(2, 15, IFF_SAMPLES_SCALED, cases);
}

TEST_F(UnpackRowTest, TwentyFourBitPixelsTurnBlueGreenRedAround) {
    const std::vector<PixelCase> cases = {
        {{0x10, 0x20, 0x30}, {0x30, 0x20, 0x10}},
        {{0xFF, 0x00, 0x80}, {0x80, 0x00, 0xFF}},
        {{1, 2, 3}, {3, 2, 1}},
    };
    // The samples already fill a byte, so the mode must change nothing. The loop relies on the
    // mode constants being consecutive from raw to scaled.
    for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
        ExpectConversion(2, 24, mode, cases);
    }
}

TEST_F(UnpackRowTest, ThirtyTwoBitPixelsKeepTheirAlphaLast) {
    // The second case has alpha 0 and keeps its colours, so the colours are not multiplied by
    // alpha.
    const std::vector<PixelCase> cases = {
        {{0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
        {{0xFF, 0x00, 0x80, 0x00}, {0x80, 0x00, 0xFF, 0x00}},
        {{1, 2, 3, 4}, {3, 2, 1, 4}},
    };
    for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
        ExpectConversion(2, 32, mode, cases);
    }
}

TEST_F(UnpackRowTest, GreyWithAlphaBecomesFourSamplesInEveryMode) {
    // The grey byte is repeated as red, green and blue, and the alpha byte follows. Depth 16 alone
    // does not tell this layout from the five-bit colour words; the image type, 3 instead of 2,
    // does.
    const std::vector<PixelCase> cases = {
        {{0x10, 0x80}, {0x10, 0x10, 0x10, 0x80}},
        {{0xFF, 0x00}, {0xFF, 0xFF, 0xFF, 0x00}},
        {{0x00, 0xFF}, {0x00, 0x00, 0x00, 0xFF}},
    };
    for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
        ExpectConversion(3, 16, mode, cases);
    }
}

TEST_F(UnpackRowTest, ASampleModeChangeTakesEffectFromTheNextLine) {
    TgaSpec spec;
    spec.pixelDepth = 16;
    spec.height = 2;
    // Both rows hold the same word, 0x7FFF, so a difference between the two lines can come only
    // from the mode. The first arrives as 251, the replicated form, before this test has set any
    // mode.
    spec.pixels = {0xFF, 0x7F, 0xFF, 0x7F};
    MemoryFile file(BuildTga(spec));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(GetLines(handle, 1, 3).bytes, (Bytes{251, 251, 251}));
    ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
    EXPECT_EQ(GetLines(handle, 1, 2).bytes, (Bytes{0xFF, 0x7F}));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(UnpackRowTest, DepthsAndModesWithoutAHostLayoutLeaveTheLineAlone) {
    // Opening refuses such depths and IFFControl such modes; the conversion
    // chosen for them all the same writes nothing.
    const struct {
        int32_t bitsPerPixel;
        int32_t sampleMode;
    } cases[] = {{4, 3}, {12, 0}, {64, 3}, {16, 5}, {16, 7}, {16, -1}};
    // Two pixels of 64 bits, the widest case below, would take exactly these 16 bytes.
    uint8_t row[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto &c : cases) {
        for (int32_t leftToRight : {0, 1}) {
            // Filling the handle directly gets round the checks in IFFOpen and IFFControl. The
            // fields must be set before ChooseRowConversion runs, since it picks the conversion
            // from them.
            IFFHandle handle{};
            handle.bitsPerPixel = c.bitsPerPixel;
            handle.sampleMode = c.sampleMode;
            handle.colorType = IFF_COLOR_RGB;
            handle.leftToRight = leftToRight;
            handle.width = 2;
            handle.rowBuffer = row;
            ChooseRowConversion(handle);
            // The line starts out filled with kPoison, so a byte written into it with another
            // value shows up in the comparison.
            Bytes line(16, kPoison);
            UnpackRow(handle, line.data());
            EXPECT_EQ(line, Bytes(16, kPoison)) << c.bitsPerPixel << " bits, mode " << c.sampleMode;
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
