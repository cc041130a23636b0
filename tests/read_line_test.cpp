// IFFGetLine: its statuses, the line stride of multi-line calls, the end of
// the image, and no allocation per line, seek or control request.
#include <gtest/gtest.h>

#include <vector>

#include "counting_heap.h"
#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class ReadLineTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// Rows of `width` pixels whose bytes count up from 1.
TgaSpec Counting(uint8_t type, uint8_t depth, uint16_t width, uint16_t height) {
    // Past 255 the bytes wrap to 0 and count up again. They are raw pixels in file order, so a
    // caller that asks for a run-length type has to pass them through RawPackets before building
    // the file.
    TgaSpec spec;
    spec.imageType = type;
    spec.pixelDepth = depth;
    spec.width = width;
    spec.height = height;
    const size_t size = static_cast<size_t>(width) * height * (depth / 8);
    for (size_t i = 0; i < size; ++i) {
        spec.pixels.push_back(static_cast<uint8_t>(i + 1));
    }
    return spec;
}

TEST_F(ReadLineTest, ACountOfZeroReadsNothing) {
    MemoryFile file(BuildTga(Counting(2, 24, 4, 2)));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    MemoryFile written;
    int32_t writing = OpenForWriting(written, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 4, 2));
    ASSERT_GT(writing, 0);
    // Both counts are taken after the opens, so only a callback made by the calls of count zero
    // could change them.
    const size_t calls = file.calls.size();
    const size_t writtenCalls = written.calls.size();
    // The null buffer shows that the count is looked at before the pointer: with a count of 1 the
    // same null is refused, as DeadHandlesAndMissingLinesAreRefused checks. The second call shows
    // the same for the mode, since a writing handle refuses a line read that asks for a line.
    EXPECT_EQ(IFFGetLine(handle, 0, nullptr), IFF_OK);
    EXPECT_EQ(IFFGetLine(writing, 0, nullptr), IFF_OK) << "whatever the handle";
    EXPECT_EQ(file.calls.size(), calls);
    EXPECT_EQ(written.calls.size(), writtenCalls);
    EXPECT_EQ(Probe(handle).currentLine, 0);
    EXPECT_EQ(Probe(writing).currentLine, 0);
    EXPECT_EQ(IFFClose(writing), IFF_OK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadLineTest, AHandleOpenedForWritingIsRefused) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        SCOPED_TRACE(testing::Message() << "compression " << compression);
        MemoryFile file;
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, compression, 4, 2));
        ASSERT_GT(handle, 0);
        const size_t calls = file.calls.size();
        const size_t size = file.bytes.size();
        // One line of 4 pixels at 3 bytes each. GetLines fills its buffer with kPoison beforehand,
        // so twelve poison bytes in the result mean that the refused call wrote nothing.
        Lines line = GetLines(handle, 1, 12);
        EXPECT_EQ(line.status, IFF_ERR_PARAM);
        EXPECT_EQ(line.bytes, Bytes(12, kPoison));
        EXPECT_EQ(file.calls.size(), calls);
        EXPECT_EQ(file.bytes.size(), size);
        EXPECT_EQ(Probe(handle).currentLine, 0);
        EXPECT_EQ(Probe(handle).packetBytes, 0);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ReadLineTest, DeadHandlesAndMissingLinesAreRefused) {
    uint8_t line[16] = {};
    EXPECT_EQ(IFFGetLine(0, 1, line), IFF_ERR_PARAM);
    EXPECT_EQ(IFFGetLine(12345, 1, line), IFF_ERR_PARAM);
    MemoryFile file(BuildTga(Counting(2, 24, 4, 2)));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFGetLine(handle, 1, nullptr), IFF_ERR_PARAM);
    EXPECT_EQ(Probe(handle).currentLine, 0);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // The same number, count and buffer name a good request until IFFClose, so the refusal here
    // comes from the close alone.
    EXPECT_EQ(IFFGetLine(handle, 1, line), IFF_ERR_PARAM);
}

TEST_F(ReadLineTest, TheLinesOfOneCallLieLineBytesApart) {
    const struct {
        uint8_t type;
        uint8_t depth;
        int32_t sampleMode;
        // The size of a pixel as delivered, which can differ from its size in the file. A 16-bit
        // true-colour pixel stays at 2 bytes in mode 0 and grows to 3 in the other modes listed,
        // so a row of 5 pixels goes from 10 bytes to 15; 16-bit grey with alpha grows to 4.
        int32_t pixelBytes;  // on the host
    } cases[] = {
        {2, 16, 3, 3},  {2, 16, 1, 3}, {2, 16, 0, 2}, {10, 16, 2, 3}, {3, 16, 3, 4},
        {11, 16, 0, 4}, {3, 8, 3, 1},  {2, 24, 3, 3}, {10, 32, 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << int(c.type) << " depth " << int(c.depth) << " mode " << c.sampleMode);
        TgaSpec spec = Counting(c.type, c.depth, 5, 4);
        if (c.type >= 9) {
            spec.pixels = RawPackets(spec.pixels, c.depth / 8);
        }
        const Bytes bytes = BuildTga(spec);
        // The reference is read one line per call, where no stride is involved. The call for four
        // lines below must give the same rows end to end.
        const auto rows = ReadAllLines(bytes, c.sampleMode);
        ASSERT_EQ(rows.size(), 4u);
        MemoryFile file(bytes);
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // The mode is set before the line size is asked for, because the size depends on it.
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, c.sampleMode, 0, nullptr), IFF_OK);
        ASSERT_EQ(LineBytesOf(handle), 5 * c.pixelBytes);
        Lines lines = GetLines(handle, 4, 5 * c.pixelBytes);
        EXPECT_EQ(lines.status, IFF_OK);
        EXPECT_TRUE(lines.guardIntact) << "nothing past count x lineBytes";
        Bytes expected;
        for (const Bytes &row : rows) {
            expected.insert(expected.end(), row.begin(), row.end());
        }
        EXPECT_EQ(lines.bytes, expected);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ReadLineTest, AShortRowEndsTheCallAfterTheLinesBeforeIt) {
    // The header promises four rows; the file holds two and a half.
    TgaSpec spec = Counting(2, 24, 2, 4);
    // A row takes 6 bytes, so 15 bytes make two rows and the first 3 bytes of the third.
    spec.pixels.resize(15);
    MemoryFile file(BuildTga(spec));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Lines lines = GetLines(handle, 3, 6);
    EXPECT_EQ(lines.status, IFF_ERR_READ);
    // Each pixel leaves with its three bytes reversed, so 1 2 3 in the file becomes 3 2 1. The
    // third row stays poison throughout: the half row that the file does hold is not delivered.
    EXPECT_EQ(lines.bytes, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, kPoison, kPoison, kPoison, kPoison,
                                  kPoison, kPoison}));
    EXPECT_EQ(Probe(handle).currentLine, 2);
    EXPECT_EQ(Probe(handle).lastStatus, IFF_OK) << "line reads record nothing";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadLineTest, AFailedRowReadEndsTheCall) {
    // Rows of 150000 bytes, so that each is read by a call of its own.
    constexpr int32_t kLineBytes = 150000;
    MemoryFile file(BuildTga(Counting(2, 24, 50000, 4)));
    // Faults are counted from the first callback on the file. Read 1 takes the header at open and
    // read 2 the first row, so the fault hits the second row.
    file.faults = {{Callback::Read, 3}};
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Lines lines = GetLines(handle, 4, kLineBytes);
    EXPECT_EQ(lines.status, IFF_ERR_READ);
    EXPECT_EQ(Bytes(lines.bytes.begin() + kLineBytes, lines.bytes.end()), Bytes(3 * kLineBytes, kPoison));
    EXPECT_EQ(Probe(handle).currentLine, 1);
    EXPECT_EQ(file.CountOf(Callback::Read), 3) << "nothing read after the failed row";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadLineTest, NothingIsReadAtOrPastTheLastRow) {
    // Bytes follow the pixel data, as a footer would.
    TgaSpec spec = Counting(2, 24, 2, 3);
    spec.pixels.insert(spec.pixels.end(), 40, 0xEE);
    MemoryFile file(BuildTga(spec));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Lines lines = GetLines(handle, 5, 6);
    EXPECT_EQ(lines.status, IFF_ERR_READ) << "three lines delivered, then the end";
    // Three rows fill 18 of the 30 bytes. The other 12 must still be poison; 0xEE there would mean
    // that the bytes after the image had been read as rows.
    EXPECT_EQ(Bytes(lines.bytes.begin() + 18, lines.bytes.end()), Bytes(12, kPoison));
    EXPECT_EQ(Probe(handle).currentLine, 3);
    const size_t calls = file.calls.size();
    EXPECT_EQ(GetLines(handle, 1, 6).status, IFF_ERR_READ);
    EXPECT_EQ(file.calls.size(), calls);
    // The end is no lasting state: a seek back makes the handle readable again. Row 2 holds the
    // file bytes 13 to 18.
    ASSERT_EQ(IFFSeek(handle, 2), IFF_OK);
    EXPECT_EQ(GetLines(handle, 1, 6).bytes, (Bytes{15, 14, 13, 18, 17, 16}));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadLineTest, LinesSeeksAndControlRequestsAllocateNothing) {
    for (uint8_t type : {uint8_t{2}, uint8_t{10}}) {
        TgaSpec spec = Counting(type, 16, 40, 30);
        if (type == 10) {
            spec.pixels = RawPackets(spec.pixels, 2);
        }
        MemoryFile file(BuildTga(spec));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        const int64_t before = PlatformAllocationsMade();
        // Room for all 30 rows at 3 bytes a pixel, the widest form of this image. The vector is
        // allocated after the count was taken, so the comparison below relies on
        // PlatformAllocationsMade leaving out the test's own vectors.
        Bytes lines(30 * 40 * 3);
        int16_t lineBytes = 0;
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, round, 0, nullptr), IFF_OK);
            ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes), IFF_OK);
            ASSERT_EQ(IFFSeek(handle, 0), IFF_OK);
            ASSERT_EQ(IFFGetLine(handle, 10, lines.data()), IFF_OK);
            ASSERT_EQ(IFFSeek(handle, 25), IFF_OK);
            ASSERT_EQ(IFFGetLine(handle, 5, lines.data()), IFF_OK);
            ASSERT_EQ(IFFSeek(handle, 3), IFF_OK);
            ASSERT_EQ(IFFGetLine(handle, 1, lines.data()), IFF_OK);
        }
        EXPECT_EQ(PlatformAllocationsMade(), before);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

}  // namespace
}  // namespace tgaiff::test
