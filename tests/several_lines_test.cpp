// Several lines in one IFFGetLine or IFFPutLine call on an uncompressed
// image: their rows lie one after another in the file, so one read or write
// callback call moves as many whole rows as fit in about 256 KiB, at least
// one, and a call that comes back short counts exactly the rows it moved.
// Reading one line a call fetches rows ahead in the same batches while the
// lines go in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class SeveralLinesTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

constexpr int64_t kBatchBytes = 256 * 1024;

struct Image {
    const char *name;
    int32_t colorType;  // written
    int32_t bitsPerSample;
    uint8_t depth;      // of a file pixel
    int32_t hostBytes;  // of a host pixel
    int32_t width;
    int32_t height;
};

// Small rows that one call takes whole; rows of which a call takes a few;
// rows of 262140 bytes, one a call; and a grey image of 300000 bytes.
const Image kImages[] = {
    {"RGB, 30-byte rows", IFF_COLOR_RGB, 8, 24, 3, 10, 20},
    {"RGB at 16 bits, 42000-byte rows", IFF_COLOR_RGB, 5, 16, 3, 21000, 9},
    {"RGBA, 262140-byte rows", IFF_COLOR_RGBA, 8, 32, 4, 65535, 3},
    {"grey, 1000-byte rows", IFF_COLOR_GRAY, 8, 8, 1, 1000, 300},
};

// The calls of one callback from `from` on: each moves whole rows, as many
// as fit in a batch (at least one) unless it is the last, and together they
// move `rows` rows.
void ExpectBatches(const MemoryFile &file, size_t from, Callback callback, int64_t rowBytes, int64_t rows) {
    int64_t moved = 0;
    std::vector<int64_t> counts;
    for (size_t i = from; i < file.calls.size(); ++i) {
        const FileCall &call = file.calls[i];
        EXPECT_NE(call.callback, Callback::Seek) << "rows in order need no seek";
        if (call.callback == callback) {
            counts.push_back(call.first);
            moved += call.first;
        }
    }
    EXPECT_EQ(moved, rows * rowBytes);
    const int64_t most = std::max(kBatchBytes / rowBytes, int64_t{1}) * rowBytes;
    for (size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << " of " << counts.size());
        EXPECT_EQ(counts[i] % rowBytes, 0) << "whole rows";
        EXPECT_LE(counts[i], most);
        if (i + 1 < counts.size()) {
            EXPECT_EQ(counts[i], most) << "as many rows as fit";
        }
    }
}

TEST_F(SeveralLinesTest, ReadingTakesOneReadCallForEachBatchOfRows) {
    std::mt19937 random(5);
    for (const Image &image : kImages) {
        SCOPED_TRACE(image.name);
        const int64_t rowBytes = int64_t{image.width} * (image.depth / 8);
        TgaSpec spec;
        spec.imageType = image.colorType == IFF_COLOR_GRAY ? 3 : 2;
        spec.pixelDepth = image.depth;
        spec.width = static_cast<uint16_t>(image.width);
        spec.height = static_cast<uint16_t>(image.height);
        spec.pixels = RandomPixels(static_cast<size_t>(image.width) * image.height, image.depth / 8, random);
        const Bytes tga = BuildTga(spec);
        const int32_t lineBytes = image.width * image.hostBytes;

        MemoryFile oneByOne(tga);
        const int32_t apart = OpenForReading(oneByOne);
        ASSERT_GT(apart, 0);
        const size_t openedApart = oneByOne.calls.size();
        Bytes expected;
        for (int32_t line = 0; line < image.height; ++line) {
            const Lines got = GetLines(apart, 1, lineBytes);
            ASSERT_EQ(got.status, IFF_OK);
            expected.insert(expected.end(), got.bytes.begin(), got.bytes.end());
        }
        ExpectBatches(oneByOne, openedApart, Callback::Read, rowBytes, image.height);
        EXPECT_EQ(IFFClose(apart), IFF_OK);

        MemoryFile file(tga);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        const size_t opened = file.calls.size();
        const Lines got = GetLines(handle, static_cast<uint32_t>(image.height), lineBytes);
        EXPECT_EQ(got.status, IFF_OK);
        EXPECT_TRUE(got.guardIntact);
        EXPECT_EQ(got.bytes, expected);
        ExpectBatches(file, opened, Callback::Read, rowBytes, image.height);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// After a seek the host may go anywhere: a read takes the rows its call
// asks for, and reads ahead again from the next call in order on.
TEST_F(SeveralLinesTest, AfterASeekReadingTakesTheRowsAskedForThenReadsAheadAgain) {
    std::mt19937 random(6);
    TgaSpec spec;
    spec.imageType = 3;
    spec.pixelDepth = 8;
    spec.width = 1000;
    spec.height = 300;
    spec.pixels = RandomPixels(size_t{1000} * 300, 1, random);
    MemoryFile file(BuildTga(spec));
    const int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    const auto lastRead = [&file] { return file.CallsOf(Callback::Read).back().first; };
    ASSERT_EQ(IFFSeek(handle, 100), IFF_OK);
    ASSERT_EQ(GetLines(handle, 3, 1000).status, IFF_OK);
    EXPECT_EQ(lastRead(), 3 * 1000);
    ASSERT_EQ(GetLines(handle, 1, 1000).status, IFF_OK);
    EXPECT_EQ(lastRead(), (300 - 103) * 1000) << "every row left, which rowBuffer holds";
    const size_t calls = file.calls.size();
    for (int32_t line = 104; line < 300; ++line) {
        const Lines got = GetLines(handle, 1, 1000);
        ASSERT_EQ(got.status, IFF_OK);
        EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(),
                               spec.pixels.begin() + static_cast<ptrdiff_t>(line) * 1000))
            << line;
    }
    EXPECT_EQ(file.calls.size(), calls) << "the rows read ahead need no callback";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(SeveralLinesTest, WritingTakesOneWriteCallForEachBatchOfRows) {
    std::mt19937 random(6);
    for (const Image &image : kImages) {
        SCOPED_TRACE(image.name);
        const int64_t rowBytes = int64_t{image.width} * (image.depth / 8);
        const auto lineBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.hostBytes);
        const Bytes lines = RandomBytes(random, lineBytes * static_cast<size_t>(image.height));
        const IFFImageInfo info =
            WriteInfo(image.colorType, image.bitsPerSample, IFF_COMPRESS_NONE, image.width, image.height);

        MemoryFile oneByOne;
        const int32_t apart = OpenForWriting(oneByOne, info);
        ASSERT_GT(apart, 0);
        for (size_t line = 0; line < static_cast<size_t>(image.height); ++line) {
            ASSERT_EQ(IFFPutLine(apart, 1, lines.data() + line * lineBytes), IFF_OK);
        }
        EXPECT_EQ(IFFClose(apart), IFF_OK);

        MemoryFile file;
        const int32_t handle = OpenForWriting(file, info);
        ASSERT_GT(handle, 0);
        const size_t opened = file.calls.size();
        EXPECT_EQ(IFFPutLine(handle, static_cast<uint32_t>(image.height), lines.data()), IFF_OK);
        ExpectBatches(file, opened, Callback::Write, rowBytes, image.height);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(file.bytes, oneByOne.bytes);
    }
}

// Four rows of 30 bytes in one write: a write that fails or comes back short
// counts the rows it took whole, so the host's next line is written, after a
// seek, where the first row it did not take begins.
TEST_F(SeveralLinesTest, AShortWriteCountsTheRowsItTookWhole) {
    struct Case {
        FaultKind kind;
        int32_t value;
        int32_t rowsCounted;
    };
    const Case cases[] = {
        {FaultKind::Fail, 0, 0},    {FaultKind::Overstate, 0, 0}, {FaultKind::Short, 0, 0},
        {FaultKind::Short, 15, 0},  {FaultKind::Short, 30, 1},    {FaultKind::Short, 61, 2},
        {FaultKind::Short, 119, 3},
    };
    std::mt19937 random(7);
    const Bytes lines = RandomBytes(random, 4 * 30);
    const Bytes marker(30, 0x5A);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.kind) << " value " << c.value);
        MemoryFile file;
        // Write 1 is the header, 2 the four rows.
        file.faults = {{Callback::Write, 2, c.kind, c.value}};
        const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 30, 4));
        ASSERT_GT(handle, 0);
        EXPECT_EQ(IFFPutLine(handle, 4, lines.data()), IFF_ERR_WRITE);
        ASSERT_EQ(file.CountOf(Callback::Write), 2);
        EXPECT_EQ(IFFPutLine(handle, 1, marker.data()), IFF_OK);
        const int64_t markerAt = 18 + 30 * c.rowsCounted;
        const std::vector<FileCall> seeks = file.CallsOf(Callback::Seek);
        ASSERT_FALSE(seeks.empty());
        EXPECT_EQ(seeks.back().first, markerAt) << "the file is brought back to the row first";
        EXPECT_EQ(file.position, markerAt + 30);
        ASSERT_GE(file.bytes.size(), static_cast<size_t>(markerAt + 30));
        EXPECT_EQ(Bytes(file.bytes.begin() + markerAt, file.bytes.begin() + markerAt + 30), marker);
        // The rows before the marker are the ones the write took.
        EXPECT_EQ(Bytes(file.bytes.begin() + 18, file.bytes.begin() + markerAt),
                  Bytes(lines.begin(), lines.begin() + 30 * c.rowsCounted));
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

}  // namespace
}  // namespace tgaiff::test
