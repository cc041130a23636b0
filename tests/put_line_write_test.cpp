// IFFPutLine: which handles and counts it takes, where rows go, and how a
// failed write ends a call.
#include <gtest/gtest.h>

#include "counting_heap.h"
#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Opens memory files, passes rows to IFFPutLine and checks its status against the bytes and calls
// MemoryFile recorded and against the record's currentLine. Opening for writing already stores the
// 18-byte header, so row data starts at offset 18 and write counts include that first call.
// currentLine moves only for rows that were written completely. Each MemoryFile has to outlive its
// handle, because closing still calls back into it.
class PutLineWriteTest : public PluginTest {};

TEST_F(PutLineWriteTest, CountZeroWritesNothing) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        MemoryFile file;
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, compression, 4, 2));
        ASSERT_GT(handle, 0);
        // Opening makes calls of its own, so the count is compared with this value and not with 0.
        const size_t callsBefore = file.calls.size();
        // A null pointer is accepted here because a count of 0 returns before the lines are looked
        // at.
        EXPECT_EQ(IFFPutLine(handle, 0, nullptr), IFF_OK);
        EXPECT_EQ(file.calls.size(), callsBefore);
        EXPECT_EQ(Probe(handle).currentLine, 0);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(PutLineWriteTest, RefusesReadingHandlesAndMissingLines) {
    // Mode 3 equals neither the read nor the write constant, yet the handle must behave as one for
    // reading.
    for (int32_t mode : {IFF_OPEN_READ, 3}) {
        SCOPED_TRACE(mode);
        TgaSpec spec;
        spec.width = 4;
        MemoryFile file(BuildTga(spec));
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, mode, &info);
        ASSERT_GT(handle, 0);
        const std::vector<uint8_t> before = file.bytes;
        const size_t callsBefore = file.calls.size();
        uint8_t line[12] = {};
        EXPECT_EQ(IFFPutLine(handle, 0, line), IFF_OK) << "a count of 0 comes first";
        EXPECT_EQ(IFFPutLine(handle, 1, line), IFF_ERR_PARAM);
        EXPECT_EQ(file.calls.size(), callsBefore);
        EXPECT_EQ(file.bytes, before);
        EXPECT_EQ(Probe(handle).currentLine, 0);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 4, 2));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFPutLine(handle, 1, nullptr), IFF_ERR_PARAM);
    // Only the header from the open is there, so the refused call wrote nothing.
    EXPECT_EQ(file.bytes.size(), 18u);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(PutLineWriteTest, RowsFollowEachOtherFromTheDataOffset) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 3, 3));
    ASSERT_GT(handle, 0);
    const std::vector<uint8_t> lines = Hex("01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(IFFPutLine(handle, 3, lines.data()), IFF_OK);
    EXPECT_EQ(Probe(handle).currentLine, 3);
    EXPECT_EQ(BytesFrom(file, 18), lines);
    EXPECT_EQ(file.position, 18 + 9);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    EXPECT_EQ(file.bytes.size(), 27u) << "closing adds nothing";
}

// Lines past the last row are refused before anything of the call is
// written: a call after the last row, and one that would cross it, leave
// the file and the line count as they were, and the rows still missing can
// be written after either.
TEST_F(PutLineWriteTest, LinesPastTheLastRowAreRefusedAndWriteNothing) {
    struct Case {
        const char *name;
        uint32_t firstCall;  // lines written before the refused call
        uint32_t refused;    // lines of the refused call
    };
    const Case cases[] = {
        {"a call crossing the last row", 2, 2},
        {"a call after the last row", 3, 1},
        {"a call of every line after the first", 1, 3},
        {"the largest count", 0, UINT32_MAX},
    };
    const std::vector<uint8_t> lines = Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C");
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "compression " << compression << ", " << c.name);
            MemoryFile file;
            const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAY, 8, compression, 3, 3));
            ASSERT_GT(handle, 0);
            if (c.firstCall > 0) {
                ASSERT_EQ(IFFPutLine(handle, c.firstCall, lines.data()), IFF_OK);
            }
            const std::vector<uint8_t> before = file.bytes;
            const size_t callsBefore = file.calls.size();
            EXPECT_EQ(IFFPutLine(handle, c.refused, lines.data() + 3 * c.firstCall), IFF_ERR_PARAM);
            EXPECT_EQ(file.calls.size(), callsBefore) << "no callback";
            EXPECT_EQ(file.bytes, before);
            EXPECT_EQ(Probe(handle).currentLine, static_cast<int32_t>(c.firstCall));
            if (c.firstCall < 3) {
                EXPECT_EQ(IFFPutLine(handle, 3 - c.firstCall, lines.data() + 3 * c.firstCall), IFF_OK);
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
            const auto rows = ReadAllLines(file.bytes);
            ASSERT_EQ(rows.size(), 3u);
            for (size_t row = 0; row < 3; ++row) {
                EXPECT_EQ(rows[row],
                          std::vector<uint8_t>(lines.begin() + 3 * row, lines.begin() + 3 * row + 3));
            }
        }
    }
}

// A host that goes on writing a finished image: the line count stays at the
// last row however many lines it sends, and reading after it still gives 10.
TEST_F(PutLineWriteTest, WritingOnAfterTheLastRowNeverMovesTheLineCount) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        SCOPED_TRACE(compression);
        MemoryFile file;
        const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAY, 8, compression, 1, 65535));
        ASSERT_GT(handle, 0);
        const std::vector<uint8_t> lines(65535, 7);
        EXPECT_EQ(IFFPutLine(handle, 65535, lines.data()), IFF_OK);
        const size_t size = file.bytes.size();
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(IFFPutLine(handle, 65535, lines.data()), IFF_ERR_PARAM);
        }
        EXPECT_EQ(Probe(handle).currentLine, 65535);
        EXPECT_EQ(file.bytes.size(), size);
        EXPECT_EQ(IFFClose(handle), IFF_OK);

        MemoryFile written(file.bytes);
        const int32_t reader = OpenForReading(written);
        ASSERT_GT(reader, 0);
        ASSERT_EQ(IFFSeek(reader, 65534), IFF_OK);
        EXPECT_EQ(GetLines(reader, 1, 1).bytes, std::vector<uint8_t>{7});
        EXPECT_EQ(GetLines(reader, 1, 1).status, IFF_ERR_READ);
        EXPECT_EQ(IFFClose(reader), IFF_OK);
    }
}

// Grey with alpha, whole files byte for byte: two bytes a pixel, grey then
// alpha, in a grey image of 16-bit pixels with eight alpha bits. The second
// row's pixels share their alpha, so the standard rule packs each alone and
// the compact one joins them.
TEST_F(PutLineWriteTest, GreyWithAlphaFilesByteForByte) {
    const std::vector<uint8_t> lines = Hex("10 80 10 80 10 80 20 FF  10 20 11 20 12 20 12 20");
    struct Case {
        const char *name;
        int32_t compression;
        int32_t packetRule;
        const char *file;
    };
    const Case cases[] = {
        {"raw", IFF_COMPRESS_NONE, IFF_PACKETS_STANDARD,
         "00 00 03 00 00 00 00 00 00 00 00 00 04 00 02 00 10 28"
         "  10 80 10 80 10 80 20 FF  10 20 11 20 12 20 12 20"},
        {"standard packets", IFF_COMPRESS_RLE, IFF_PACKETS_STANDARD,
         "00 00 0B 00 00 00 00 00 00 00 00 00 04 00 02 00 10 28"
         "  82 10 80 00 20 FF  00 10 20 00 11 20 81 12 20"},
        {"compact packets", IFF_COMPRESS_RLE, IFF_PACKETS_COMPACT,
         "00 00 0B 00 00 00 00 00 00 00 00 00 04 00 02 00 10 28"
         "  82 10 80 00 20 FF  01 10 20 11 20 81 12 20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_GRAYALPHA, 8, c.compression, 4, 2));
        ASSERT_GT(handle, 0);
        int16_t lineBytes = 0;
        ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes), IFF_OK);
        EXPECT_EQ(lineBytes, 8);
        if (c.compression == IFF_COMPRESS_RLE) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_PACKETS, c.packetRule, 0, nullptr), IFF_OK);
        }
        EXPECT_EQ(IFFPutLine(handle, 2, lines.data()), IFF_OK);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(file.bytes, Hex(c.file));
    }
}

TEST_F(PutLineWriteTest, FailedWriteOfTheSecondOfThreeLinesEndsTheCall) {
    // Rows of 50000 equal 24-bit pixels: 150000 bytes uncompressed, each
    // row written by a call of its own; 391 run packets of 4 bytes.
    struct Case {
        // The value is read according to the kind: how far a Short write gets, or the result a
        // FixedResult call reports. It stays 0 for Fail.
        int32_t compression;
        FaultKind kind;
        int32_t value;
    };
    const Case cases[] = {
        {IFF_COMPRESS_NONE, FaultKind::Fail, 0},       {IFF_COMPRESS_NONE, FaultKind::Short, 11},
        {IFF_COMPRESS_NONE, FaultKind::Short, 0},      {IFF_COMPRESS_NONE, FaultKind::FixedResult, 13},
        {IFF_COMPRESS_RLE, FaultKind::Fail, 0},        {IFF_COMPRESS_RLE, FaultKind::Short, 3},
        {IFF_COMPRESS_RLE, FaultKind::FixedResult, 5},
    };
    // A packet holds at most 128 pixels, so 50000 equal pixels need 390 full runs and one of 80.
    // That makes 391 packets, or 1564 bytes a row.
    constexpr int32_t kWidth = 50000;
    constexpr size_t kLineBytes = 3 * kWidth;
    // Pixels are equal within a row but differ between rows, so each row compresses to runs.
    const std::vector<uint8_t> lines = Concat(
        {Repeat(kWidth, Hex("01 02 03")), Repeat(kWidth, Hex("04 05 06")), Repeat(kWidth, Hex("07 08 09"))});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "compression " << c.compression << " fault "
                                        << static_cast<int>(c.kind) << " value " << c.value);
        MemoryFile file;
        // Write 1 is the header, 2 the first row, 3 the second.
        file.faults = {{Callback::Write, 3, c.kind, c.value}};
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, c.compression, kWidth, 3));
        ASSERT_GT(handle, 0);
        EXPECT_EQ(IFFPutLine(handle, 3, lines.data()), IFF_ERR_WRITE);
        // Only the first row counts. The failed second row is not included, even where part of it
        // reached the file.
        EXPECT_EQ(Probe(handle).currentLine, 1);
        EXPECT_EQ(file.CountOf(Callback::Write), 3) << "the third line is not written";
        // Starts at -1 so that IFF_OK below can only have come from the control call.
        int32_t status = -1;
        ASSERT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
        EXPECT_EQ(status, IFF_OK) << "the last status is not changed";
        // The handle stays usable: the next row goes where the file stands.
        const int64_t standing = file.position;
        // Sends the third row, which starts at byte 300000. The fault was planned for write 3
        // only, so this fourth write succeeds and currentLine goes from 1 to 2.
        EXPECT_EQ(IFFPutLine(handle, 1, lines.data() + 2 * kLineBytes), IFF_OK);
        EXPECT_EQ(Probe(handle).currentLine, 2);
        EXPECT_GT(file.position, standing);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

TEST_F(PutLineWriteTest, LineWritingAllocatesNothing) {
    MemoryFile file;
    // Five-bit samples with run-length packing need both conversion and compression, so any
    // working buffers must already exist after the open.
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 50, 10));
    ASSERT_GT(handle, 0);
    std::mt19937 random(3);
    const std::vector<uint8_t> lines = RandomBytes(random, 10 * 150);
    // Taken after the open and the test data, so neither is counted. This counter tells
    // allocations made, not those outstanding, so a buffer allocated and freed again within the
    // call would show.
    const int64_t before = PlatformAllocationsMade();
    EXPECT_EQ(IFFPutLine(handle, 10, lines.data()), IFF_OK);
    EXPECT_EQ(PlatformAllocationsMade(), before);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
