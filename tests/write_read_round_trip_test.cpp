// Round trip: random images written through the plug-in and read back
// through it give back the host's lines and palette, for every writable
// colour type and depth, both compressions and every sample mode; grey with
// alpha comes back as RGBA.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "plugin_test.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Writes an image line by line, closes it, opens a copy of its bytes and compares what comes back
// with what was sent, adjusted for what the file cannot keep. RoundTrip takes one Trial along this
// path, with HostPixelBytes sizing its lines and ReadBack16 predicting 16-bit samples. One
// generator with a fixed seed runs through the random trials, so adding or dropping one changes
// the data of those after it. The other tests cover seeking while writing and the refusal to read
// from a writing handle.
class WriteReadRoundTripTest : public PluginTest {};

struct Kind {
    int32_t colorType;
    int32_t bitsPerSample;
};

// Bytes a pixel takes in the host's lines. Only 5-bit RGB depends on the sample mode: a raw pixel
// stays packed in 2 bytes, the other modes use a byte for each of its 3 samples.
size_t HostPixelBytes(const Kind &kind, int32_t sampleMode) {
    if (kind.colorType == IFF_COLOR_RGBA) {
        return 4;
    }
    if (kind.colorType == IFF_COLOR_GRAYALPHA) {
        return 2;
    }
    if (kind.colorType != IFF_COLOR_RGB) {
        return 1;
    }
    return kind.bitsPerSample == 5 && sampleMode == IFF_SAMPLES_RAW ? 2 : 3;
}

// What reading gives back for a host sample written in `sampleMode`: the
// 5-bit value the file keeps, widened as the reader widens it.
uint8_t ReadBack16(uint8_t written, int32_t sampleMode) {
    switch (sampleMode) {
        case IFF_SAMPLES_UNSCALED:
            // The value sits in the low five bits and comes back there: 200 & 31 = 8.
            return written & 31;
        case IFF_SAMPLES_SHIFTED:
            // The value sits in the top five bits, so 203 loses its low three and comes back as
            // 200.
            return written & 0xF8;
        case IFF_SAMPLES_SCALED: {
            // Both ways rounded to the nearest; no quotient falls halfway.
            const uint32_t value = (written * 31u + 127u) / 255u;
            // A sample of 200 is stored as (6200 + 127) / 255 = 24 and comes back as (6120 + 15) /
            // 31 = 197.
            return static_cast<uint8_t>((value * 255u + 15u) / 31u);
        }
        default: {
            const uint32_t value = written >> 3u;
            return static_cast<uint8_t>((value << 3) | (value >> 3));
        }
    }
}

struct Trial {
    Kind kind;
    int32_t compression;
    int32_t sampleMode;
    int32_t width;
    int32_t height;
    // Counts the lines written before the palette is sent: 0 is ahead of the first line, height is
    // behind the last.
    int32_t paletteAfterLine;  // -1: no palette sent
};

void RoundTrip(const Trial &t, std::mt19937 &random) {
    SCOPED_TRACE(testing::Message() << "colour " << t.kind.colorType << " bits " << t.kind.bitsPerSample
                                    << " compression " << t.compression << " mode " << t.sampleMode << " "
                                    << t.width << "x" << t.height << " palette after line "
                                    << t.paletteAfterLine);
    const size_t lineBytes = static_cast<size_t>(t.width) * HostPixelBytes(t.kind, t.sampleMode);
    const std::vector<uint8_t> lines =
        RunnyBytes(random, lineBytes * static_cast<size_t>(t.height), HostPixelBytes(t.kind, t.sampleMode));
    const std::vector<uint8_t> palette = RandomBytes(random, 768);

    MemoryFile written;
    int32_t handle = OpenForWriting(
        written, WriteInfo(t.kind.colorType, t.kind.bitsPerSample, t.compression, t.width, t.height));
    ASSERT_GT(handle, 0);
    // Set before the first line, because the length of the lines handed over depends on it. The
    // reading handle gets the same mode below.
    ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, t.sampleMode, 0, nullptr), IFF_OK);
    // Runs one step past the last line, where only a palette can be sent: with height 3, a
    // paletteAfterLine of 3 is met at the fourth step.
    for (int32_t line = 0; line <= t.height; ++line) {
        if (line == t.paletteAfterLine) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(palette.data())),
                      IFF_OK);
        }
        if (line < t.height) {
            ASSERT_EQ(IFFPutLine(handle, 1, lines.data() + static_cast<size_t>(line) * lineBytes), IFF_OK);
        }
    }
    ASSERT_EQ(IFFClose(handle), IFF_OK);

    MemoryFile reading(written.bytes);
    IFFImageInfo info{};
    handle = OpenMemory(reading, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(info.width, t.width);
    EXPECT_EQ(info.height, t.height);
    // Grey with alpha is read as RGBA.
    const bool greyAlpha = t.kind.colorType == IFF_COLOR_GRAYALPHA;
    EXPECT_EQ(info.colorType, greyAlpha ? IFF_COLOR_RGBA : t.kind.colorType);
    EXPECT_EQ(info.bitsPerSample, t.kind.bitsPerSample);
    // Compression 1 comes back as IFF_COMPRESS_RLE, since the header has one run-length form for
    // both.
    EXPECT_EQ(info.compression, t.compression == IFF_COMPRESS_NONE ? IFF_COMPRESS_NONE : IFF_COMPRESS_RLE);
    EXPECT_EQ(info.bottomUp, 0);
    ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, t.sampleMode, 0, nullptr), IFF_OK);
    // Two bytes of grey and alpha become four of RGBA, hence the doubled size. The 0xCD filling
    // exposes bytes that the read leaves out.
    std::vector<uint8_t> read(lines.size() * (greyAlpha ? 2 : 1), 0xCD);
    ASSERT_EQ(IFFGetLine(handle, static_cast<uint32_t>(t.height), read.data()), IFF_OK);

    std::vector<uint8_t> expected = lines;
    if (greyAlpha) {
        expected.clear();
        for (size_t at = 0; at < lines.size(); at += 2) {
            // Grey 90 with alpha 40 is expected as 90, 90, 90, 40.
            expected.insert(expected.end(), {lines[at], lines[at], lines[at], lines[at + 1]});
        }
    }
    // Raw 16-bit pixels are not adjusted, as they must come back bit for bit.
    if (t.kind.bitsPerSample == 5 && t.sampleMode != IFF_SAMPLES_RAW) {
        for (uint8_t &sample : expected) {
            sample = ReadBack16(sample, t.sampleMode);
        }
    }
    EXPECT_EQ(read, expected);
    if (t.kind.colorType == IFF_COLOR_PALETTE) {
        std::vector<uint8_t> readPalette(768, 0xCD);
        ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, readPalette.data()), IFF_OK);
        // Without a palette the file keeps the black map written by the open.
        EXPECT_EQ(readPalette, t.paletteAfterLine < 0 ? std::vector<uint8_t>(768, 0) : palette);
    }
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(WriteReadRoundTripTest, RandomImagesComeBackAsWritten) {
    const Kind kinds[] = {{IFF_COLOR_GRAY, 8}, {IFF_COLOR_PALETTE, 8}, {IFF_COLOR_RGB, 8},
                          {IFF_COLOR_RGB, 5},  {IFF_COLOR_RGBA, 8},    {IFF_COLOR_GRAYALPHA, 8}};
    std::mt19937 random(424242);
    std::uniform_int_distribution<int32_t> widths(1, 300);
    std::uniform_int_distribution<int32_t> heights(1, 6);
    for (const Kind &kind : kinds) {
        for (int32_t compression : {IFF_COMPRESS_NONE, 1, IFF_COMPRESS_RLE}) {
            for (int32_t sampleMode = IFF_SAMPLES_RAW; sampleMode <= IFF_SAMPLES_SCALED; ++sampleMode) {
                for (int trial = 0; trial < 6; ++trial) {
                    // Drawn first because it bounds the line after which the palette is sent.
                    // Trial 0 sends none.
                    const int32_t height = heights(random);
                    const int32_t paletteAfterLine =
                        kind.colorType == IFF_COLOR_PALETTE && trial != 0
                            ? std::uniform_int_distribution<int32_t>(0, height)(random)
                            : -1;
                    RoundTrip({kind, compression, sampleMode, widths(random), height, paletteAfterLine},
                              random);
                }
                // The widest image the header can hold, one line high, with any palette sent after
                // that line.
                RoundTrip(
                    {kind, compression, sampleMode, 65535, 1, kind.colorType == IFF_COLOR_PALETTE ? 1 : -1},
                    random);
            }
        }
    }
}

// An uncompressed image being written can be positioned at any line, and a
// run-length one refuses: its packets cannot be found by row.
TEST_F(WriteReadRoundTripTest, UncompressedLinesMayBeWrittenInAnyOrder) {
    std::mt19937 random(77);
    constexpr int32_t kWidth = 23;
    constexpr int32_t kHeight = 9;
    const std::vector<uint8_t> lines = RandomBytes(random, kWidth * kHeight);
    const std::vector<uint8_t> palette = RandomBytes(random, 768);
    std::vector<int32_t> order(kHeight);
    // Shuffling the numbers 0 to 8 makes sure that each line is still written exactly once.
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);

    MemoryFile inOrder;
    MemoryFile shuffled;
    for (MemoryFile *file : {&inOrder, &shuffled}) {
        int32_t handle =
            OpenForWriting(*file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, kWidth, kHeight));
        ASSERT_GT(handle, 0);
        for (int32_t step = 0; step < kHeight; ++step) {
            const int32_t line = file == &shuffled ? order[static_cast<size_t>(step)] : step;
            if (file == &shuffled) {
                ASSERT_EQ(IFFSeek(handle, line), IFF_OK);
                EXPECT_EQ(Probe(handle).currentLine, line);
            }
            ASSERT_EQ(IFFPutLine(handle, 1, lines.data() + static_cast<size_t>(line) * kWidth), IFF_OK);
            // Sent after the fifth of nine lines. The ordered file goes on without a seek, so
            // writing the palette must not shift the place where the next line lands.
            if (step == kHeight / 2) {
                ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(palette.data())),
                          IFF_OK);
            }
        }
        ASSERT_EQ(IFFClose(handle), IFF_OK);
    }
    EXPECT_EQ(shuffled.bytes, inOrder.bytes);

    MemoryFile compressed;
    int32_t handle =
        OpenForWriting(compressed, WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_RLE, kWidth, kHeight));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFSeek(handle, 0), IFF_ERR_NOSEEK);
    int32_t status = 0;
    ASSERT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_ERR_NOSEEK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// A handle opened for writing reads nothing.
TEST_F(WriteReadRoundTripTest, WritingHandlesRefuseToReadLines) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 4, 4));
    ASSERT_GT(handle, 0);
    std::vector<uint8_t> line(12, 0xCD);
    // Asking for no lines succeeds even here. Asking for one is refused, and the buffer, the
    // current line and the file stay as they were.
    EXPECT_EQ(IFFGetLine(handle, 0, line.data()), IFF_OK);
    EXPECT_EQ(IFFGetLine(handle, 1, line.data()), IFF_ERR_PARAM);
    EXPECT_EQ(line, std::vector<uint8_t>(12, 0xCD));
    EXPECT_EQ(Probe(handle).currentLine, 0);
    EXPECT_EQ(file.bytes.size(), 18u);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
