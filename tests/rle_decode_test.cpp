// Run-length decoding: packets that cross row ends and span rows, the
// read-ahead buffer and its refills, and what a stream that ends too soon
// gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/cpu_features.h"
#include "plugin_test.h"
#include "read/rle_decode_avx2.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class RleDecodeTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// A run-length grey image at 8 bits, true colour at 16, 24 and 32.
Bytes RleFile(uint8_t depth, uint16_t width, uint16_t height, Bytes packets) {
    TgaSpec spec;
    spec.imageType = depth == 8 ? 11 : 10;
    spec.pixelDepth = depth;
    spec.width = width;
    spec.height = height;
    spec.pixels = std::move(packets);
    return BuildTga(spec);
}

Bytes Repeat(Bytes pixel, int times) {
    Bytes row;
    for (int i = 0; i < times; ++i) {
        row.insert(row.end(), pixel.begin(), pixel.end());
    }
    return row;
}

// The number of rows also sets the image height, so the packets must hold exactly width times
// rows.size() pixels: the test expects nothing carried at the end.
struct DecodeCase {
    const char *name;
    uint8_t depth;
    uint16_t width;
    Bytes packets;
    std::vector<Bytes> rows;  // host lines, in sample mode 0
};

TEST_F(RleDecodeTest, DecodesPacketsAcrossRowEnds) {
    // Lines for the case of width 3 whose packets are one raw pixel 1, a run of 128 sevens and a
    // run of three nines. Row 0 takes the 1 and two sevens, the 126 sevens left fill 42 rows, and
    // the nines fill the last: 132 pixels in 44 rows.
    std::vector<Bytes> wideCarry = {{0x01, 0x07, 0x07}};
    for (int i = 0; i < 42; ++i) {
        wideCarry.push_back({0x07, 0x07, 0x07});
    }
    wideCarry.push_back({0x09, 0x09, 0x09});
    const Bytes pixel32 = {0x10, 0x20, 0x30, 0x40};
    // A header of 0xFF is a run of 128 pixels. At width 1 the first row uses one of them and 127
    // are left to carry.
    Bytes run32 = {0xFF};
    run32.insert(run32.end(), pixel32.begin(), pixel32.end());
    // The top bit of a packet header marks a run, and the low seven bits hold the pixel count less
    // one. In the first case 0x85 is a run of six nines: four fill row 0, two begin row 1, and the
    // raw packet 0x01 adds the last two pixels. Host lines have red first, so the file's 1, 2, 3
    // is expected as 3, 2, 1, while 16-bit pixels keep their two bytes as stored.
    const DecodeCase cases[] = {
        {"a run crosses the row end",
         8,
         4,
         {0x85, 0x09, 0x01, 0x0A, 0x0B},
         {{9, 9, 9, 9}, {9, 9, 0x0A, 0x0B}}},
        {"a raw packet crosses the row end",
         8,
         4,
         {0x82, 0x07, 0x02, 0x01, 0x02, 0x03, 0x81, 0x09},
         {{7, 7, 7, 1}, {2, 3, 9, 9}}},
        {"24-bit run carries one pixel",
         24,
         2,
         {0x82, 0x01, 0x02, 0x03, 0x80, 0x04, 0x05, 0x06},
         {{3, 2, 1, 3, 2, 1}, {3, 2, 1, 6, 5, 4}}},
        {"a row of carried pixels alone", 8, 2, {0x83, 0x05, 0x81, 0x06}, {{5, 5}, {5, 5}, {6, 6}}},
        {"a carry wider than the row spans rows", 8, 3, {0x00, 0x01, 0xFF, 0x07, 0x82, 0x09}, wideCarry},
        {"a run of one and a raw packet of one", 8, 2, {0x80, 0x04, 0x00, 0x05}, {{4, 5}}},
        {"16-bit packets",
         16,
         3,
         {0x83, 0x34, 0x12, 0x01, 0x01, 0x00, 0xFF, 0x7F},
         {{0x34, 0x12, 0x34, 0x12, 0x34, 0x12}, {0x34, 0x12, 0x01, 0x00, 0xFF, 0x7F}}},
        {"127 pixels of 32 bits carried", 32, 1, run32, std::vector<Bytes>(128, {0x30, 0x20, 0x10, 0x40})},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(RleFile(c.depth, c.width, static_cast<uint16_t>(c.rows.size()), c.packets));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // The expected 16-bit rows are packed pixels of two bytes, which this mode delivers. It is
        // set before the line size is asked for, so that the size belongs to the same mode.
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
        const int32_t lineBytes = LineBytesOf(handle);
        for (size_t row = 0; row < c.rows.size(); ++row) {
            Lines line = GetLines(handle, 1, lineBytes);
            ASSERT_EQ(line.status, IFF_OK) << "row " << row;
            ASSERT_EQ(line.bytes, c.rows[row]) << "row " << row;
            ASSERT_TRUE(line.guardIntact);
        }
        // The last packet ends with the last row, so a surplus here would mean that pixels were
        // miscounted on the way.
        EXPECT_EQ(Probe(handle).carryPixels, 0);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// Looks at the decoder after a single row: it takes packets until the row is full, the last one
// whole, and keeps the pixels that did not fit for the next row.
TEST_F(RleDecodeTest, ARowConsumesWholePacketsAndCarriesTheSurplus) {
    struct Case {
        uint8_t depth;
        uint16_t width;
        Bytes packets;
        int32_t consumed;  // by the first row
        Bytes carried;     // the first row's surplus, in file layout
    };
    // In the first case the run takes 2 bytes for 3 pixels and the raw packet 4 bytes for 3 more.
    // The row of 4 is then full after 6 bytes, and the pixels 2 and 3 are carried. In the last
    // case the packet ends with the row and leaves no surplus.
    const Case cases[] = {
        {8, 4, {0x82, 0x07, 0x02, 0x01, 0x02, 0x03, 0x81, 0x09}, 6, {0x02, 0x03}},
        {24, 2, {0x82, 0x01, 0x02, 0x03, 0x80, 0x04, 0x05, 0x06}, 4, {0x01, 0x02, 0x03}},
        {8, 4, {0x03, 0x01, 0x02, 0x03, 0x04, 0x83, 0x05}, 5, {}},
    };
    for (const Case &c : cases) {
        MemoryFile file(RleFile(c.depth, c.width, 2, c.packets));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(GetLines(handle, 1, LineBytesOf(handle)).status, IFF_OK);
        const RecordProbe record = Probe(handle);
        EXPECT_EQ(record.packetsConsumed, c.consumed);
        // packetBytes counts what is still unread in the buffer: 8 - 6 = 2 in the first case. The
        // sum holds because the first fetch brings the whole short stream.
        EXPECT_EQ(record.packetBytes, static_cast<int32_t>(c.packets.size()) - c.consumed);
        ASSERT_EQ(record.carryPixels * c.depth / 8, static_cast<int32_t>(c.carried.size()));
        // The carry keeps the file's byte order: the 24-bit pixel stays 1, 2, 3, and is not yet
        // turned round for the host.
        EXPECT_EQ(record.carried, c.carried);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(RleDecodeTest, RefillsWhenFewerThanTwoRowsOfBytesRemain) {
    // 24 bits, width 100, three rows: fileRowBytes 300, and the image's
    // largest encoding (1200 bytes) below 256 KiB, so reads of up to 1200
    // bytes whenever fewer than 600 remain. The packets of rows past the
    // image's last keep the file longer than a refill.
    const Bytes pixel = {1, 2, 3};
    Bytes packets;
    for (int i = 0; i < 100; ++i) {  // row 0: 400 bytes
        AppendRawPacket(packets, 1, pixel.data(), 3);
    }
    for (int i = 0; i < 49; ++i) {  // row 1: 350 bytes
        AppendRawPacket(packets, 1, pixel.data(), 3);
    }
    const Bytes fifty = Repeat(pixel, 51);
    AppendRawPacket(packets, 51, fifty.data(), 3);
    const Bytes hundred = Repeat(pixel, 100);
    for (int row = 2; row < 8; ++row) {  // 301 bytes each
        AppendRawPacket(packets, 100, hundred.data(), 3);
    }
    MemoryFile file(RleFile(24, 100, 3, packets));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    auto readCounts = [&file] {
        std::vector<int32_t> counts;
        for (const FileCall &call : file.CallsOf(Callback::Read)) {
            counts.push_back(call.first);
        }
        return counts;
    };
    ASSERT_EQ(GetLines(handle, 1, 300).status, IFF_OK);
    EXPECT_EQ(readCounts(), (std::vector<int32_t>{18, 1200})) << "the first fetch fills the buffer";
    ASSERT_EQ(GetLines(handle, 1, 300).status, IFF_OK);
    EXPECT_EQ(readCounts(), (std::vector<int32_t>{18, 1200})) << "800 bytes left: no read";
    ASSERT_EQ(GetLines(handle, 1, 300).status, IFF_OK);
    EXPECT_EQ(readCounts(), (std::vector<int32_t>{18, 1200, 750})) << "450 bytes left are moved, 750 asked";
    EXPECT_EQ(RowBufferBytes(handle, 300), hundred);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(RleDecodeTest, ReadsAheadAQuarterMegabyteOrFourRowsButNoMoreThanTheImageCanTake) {
    struct Case {
        uint8_t depth;
        uint16_t width;
        uint16_t height;
        int32_t capacity;
    };
    const Case cases[] = {
        {24, 100, 2000, 256 * 1024},    // narrow rows of a large image: 256 KiB
        {32, 65535, 2, 4 * 65535 * 4},  // the widest rows: four of them, above 256 KiB
        {8, 4096, 20, 4096 * 20 * 2},   // a small image: its largest encoding, one raw packet a pixel
        {8, 10, 6, 129},                // a tiny one: the largest packet
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << int{c.depth});
        MemoryFile file(RleFile(c.depth, c.width, c.height, {}));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(Probe(handle).packetCapacity, c.capacity);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }

    // 2000 rows of 24 bits and width 100, each one raw packet of 301 bytes,
    // read one line a call: the refills ask for what the buffer takes
    // whenever fewer than two rows' bytes (600) remain, so the 602,000 bytes
    // take a few reads and not one every two rows.
    constexpr int32_t kRows = 2000;
    constexpr int32_t kRowPacketBytes = 301;
    constexpr int32_t kCapacity = 256 * 1024;
    const Bytes hundred = Repeat({1, 2, 3}, 100);
    Bytes packets;
    for (int row = 0; row < kRows; ++row) {
        AppendRawPacket(packets, 100, hundred.data(), 3);
    }
    MemoryFile file(RleFile(24, 100, kRows, packets));
    const int64_t fileBytes = static_cast<int64_t>(file.bytes.size());
    std::vector<int32_t> expected = {18};
    int64_t offset = 18;
    int64_t buffered = 0;
    for (int row = 0; row < kRows; ++row) {
        if (buffered < 600) {
            const int64_t ask = kCapacity - buffered;
            expected.push_back(static_cast<int32_t>(ask));
            const int64_t got = std::min(ask, fileBytes - offset);
            offset += got;
            buffered += got;
        }
        buffered -= kRowPacketBytes;
    }
    ASSERT_LE(expected.size(), 6u);
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    for (int row = 0; row < kRows; ++row) {
        ASSERT_EQ(GetLines(handle, 1, 300).status, IFF_OK) << "row " << row;
    }
    std::vector<int32_t> asked;
    for (const FileCall &call : file.CallsOf(Callback::Read)) {
        asked.push_back(call.first);
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(RowBufferBytes(handle, 300), hundred);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(RleDecodeTest, RefillsWithinARowWhenThePacketIsNotWhollyBuffered) {
    // Width 10 at 8 bits, six rows, whose largest encoding (120 bytes) is
    // less than the largest packet: nine one-pixel packets, then a raw packet
    // of 128 pixels, past the image's end, that needs more than the first
    // read brought.
    Bytes packets;
    Bytes expected;
    for (uint8_t i = 1; i <= 9; ++i) {
        packets.insert(packets.end(), {0x00, i});
        expected.push_back(i);
    }
    packets.push_back(0x7F);
    for (int i = 0; i < 128; ++i) {
        packets.push_back(static_cast<uint8_t>(100 + i));
        expected.push_back(static_cast<uint8_t>(100 + i));
    }
    packets.insert(packets.end(), {0x82, 0x55});
    expected.insert(expected.end(), 3, 0x55);
    expected.resize(60);
    MemoryFile file(RleFile(8, 10, 6, packets));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Probe(handle).packetCapacity, 129) << "room for one raw packet of 128 pixels";
    Lines lines = GetLines(handle, 6, 10);
    EXPECT_EQ(lines.status, IFF_OK);
    EXPECT_EQ(lines.bytes, expected);
    const std::vector<FileCall> reads = file.CallsOf(Callback::Read);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[1].first, 129);
    EXPECT_EQ(reads[2].first, 18) << "111 bytes kept, the rest of the packet read";
    EXPECT_EQ(reads[2].result, 18);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// Four 8-bit rows of width 4, each one raw packet of 5 bytes.
Bytes FourRows() {
    return {0x03, 1, 2, 3, 4, 0x03, 5, 6, 7, 8, 0x03, 9, 10, 11, 12, 0x03, 13, 14, 15, 16};
}

TEST_F(RleDecodeTest, AStreamThatEndsInARowEndsTheCallWithReadError) {
    Bytes packets = FourRows();
    // Keeps two whole packets of 5 bytes and, of the third, its header and first pixel. That pixel
    // must not reach the host, since a line is delivered whole or not at all.
    packets.resize(12);  // row 2 incomplete
    MemoryFile file(RleFile(8, 4, 4, packets));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Lines lines = GetLines(handle, 4, 4);
    EXPECT_EQ(lines.status, IFF_ERR_READ);
    EXPECT_EQ(lines.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, kPoison, kPoison, kPoison, kPoison, kPoison,
                                  kPoison, kPoison, kPoison}))
        << "the earlier lines delivered, the failed one untouched";
    EXPECT_EQ(Probe(handle).currentLine, 2);
    // Asking again fails in the same way and leaves the current line at 2, so a host may repeat
    // the request without losing its place.
    Lines again = GetLines(handle, 1, 4);
    EXPECT_EQ(again.status, IFF_ERR_READ);
    EXPECT_EQ(again.bytes, Bytes(4, kPoison));
    EXPECT_EQ(Probe(handle).currentLine, 2);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(RleDecodeTest, ARowThatFailedIsDecodedAgainWhenTheStreamReturns) {
    struct Case {
        const char *name;
        Fault fault;
    };
    // Read 1 is the header, 2 the first refill, 3 the refill inside row 0.
    const Case cases[] = {
        {"the first refill fails", {Callback::Read, 2, FaultKind::Fail}},
        {"the first refill finds nothing", {Callback::Read, 2, FaultKind::FixedResult, 0}},
        {"the refill inside the row fails", {Callback::Read, 3, FaultKind::Fail}},
        {"the refill inside the row comes short", {Callback::Read, 3, FaultKind::Short, 5}},
        {"a read claims more than it was asked", {Callback::Read, 3, FaultKind::FixedResult, 100000}},
    };
    // The same six rows of width 10 as above: row 0 needs a second read.
    Bytes packets;
    for (uint8_t i = 1; i <= 9; ++i) {
        packets.insert(packets.end(), {0x00, i});
    }
    packets.push_back(0x7F);
    for (int i = 0; i < 128; ++i) {
        packets.push_back(static_cast<uint8_t>(i));
    }
    packets.insert(packets.end(), {0x82, 0x55});
    const std::vector<std::vector<uint8_t>> expected = ReadAllLines(RleFile(8, 10, 6, packets));
    ASSERT_EQ(expected.size(), 6u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(RleFile(8, 10, 6, packets));
        file.faults = {c.fault};
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        const bool shortOnly = c.fault.kind == FaultKind::Short;
        Lines first = GetLines(handle, 1, 10);
        if (shortOnly) {
            // A short read is no failure: the decoder reads on.
            EXPECT_EQ(first.status, IFF_OK);
        } else {
            EXPECT_EQ(first.status, IFF_ERR_READ);
            EXPECT_EQ(first.bytes, Bytes(10, kPoison));
            EXPECT_EQ(Probe(handle).currentLine, 0);
            first = GetLines(handle, 1, 10);
            EXPECT_EQ(first.status, IFF_OK);
        }
        EXPECT_EQ(first.bytes, expected[0]);
        Lines rest = GetLines(handle, 5, 10);
        EXPECT_EQ(rest.status, IFF_OK);
        for (size_t row = 1; row < 6; ++row) {
            EXPECT_EQ(Bytes(rest.bytes.begin() + (row - 1) * 10, rest.bytes.begin() + row * 10),
                      expected[row])
                << "row " << row;
        }
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(RleDecodeTest, ASkippedRowThatCannotBeDecodedEndsTheCall) {
    Bytes packets = FourRows();
    packets.resize(12);
    MemoryFile file(RleFile(8, 4, 4, packets));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    // The seek succeeds although row 2 is cut short; the damage shows when the next read has to
    // decode the rows in between.
    ASSERT_EQ(IFFSeek(handle, 3), IFF_OK);
    Lines line = GetLines(handle, 1, 4);
    EXPECT_EQ(line.status, IFF_ERR_READ);
    EXPECT_EQ(line.bytes, Bytes(4, kPoison));
    // Of the three rows to skip, 0 and 1 are decoded and row 2 fails. The position is then 2, with
    // 3 - 2 = 1 row still pending.
    EXPECT_EQ(Probe(handle).currentLine, 2) << "the two rows decoded count";
    EXPECT_EQ(Probe(handle).pendingSkip, 1) << "the row that failed is still to skip";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(RleDecodeTest, NothingIsReadPastTheLastRow) {
    Bytes packets = FourRows();
    // These are valid runs of four pixels each, enough for two more rows. A decoder that stopped
    // at the end of the data and not at the image height would deliver them.
    packets.insert(packets.end(), {0x83, 0x77, 0x83, 0x78});  // bytes after the image
    MemoryFile file(RleFile(8, 4, 4, packets));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Lines lines = GetLines(handle, 4, 4);
    ASSERT_EQ(lines.status, IFF_OK);
    EXPECT_EQ(lines.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Counts the calls of every callback, so a seek made for the refused line would show as well
    // as a read.
    const size_t calls = file.calls.size();
    Lines past = GetLines(handle, 1, 4);
    EXPECT_EQ(past.status, IFF_ERR_READ);
    EXPECT_EQ(past.bytes, Bytes(4, kPoison));
    EXPECT_EQ(file.calls.size(), calls) << "no callback runs";
    EXPECT_EQ(Probe(handle).currentLine, 4);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// A stream of 1-byte packets that ignore row ends, and the pixels it
// stands for. Rows come in pairs of two kinds: long raw packets with short
// runs between them, as a noisy grey picture has, and packets of a few
// pixels, as a smooth one has; so a decoder that judges rows by their
// packets meets both and the changes between them.
struct BytePackets {
    Bytes packets;
    Bytes pixels;
    // For each row, the stream bytes up to the end of the packet that
    // completes it.
    std::vector<size_t> rowEnds;
};

BytePackets RandomBytePackets(int width, int height, std::mt19937 &random) {
    BytePackets stream;
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto in = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    while (stream.pixels.size() < total) {
        const bool noisy = stream.pixels.size() / static_cast<size_t>(width) / 2 % 2 == 0;
        const bool run = noisy ? in(0, 1) == 0 : in(0, 2) == 0;
        const int pixels = noisy ? (run ? in(1, 3) : in(1, 128)) : in(1, 8);
        stream.packets.push_back(static_cast<uint8_t>((run ? 0x80 : 0x00) | (pixels - 1)));
        for (int i = 0; i < (run ? 1 : pixels); ++i) {
            stream.packets.push_back(static_cast<uint8_t>(in(0, 255)));
        }
        const uint8_t *values = stream.packets.data() + stream.packets.size() - (run ? 1 : pixels);
        for (int i = 0; i < pixels; ++i) {
            stream.pixels.push_back(values[run ? 0 : i]);
        }
        while ((stream.rowEnds.size() + 1) * static_cast<size_t>(width) <= stream.pixels.size()) {
            stream.rowEnds.push_back(stream.packets.size());
        }
    }
    stream.pixels.resize(total);
    stream.rowEnds.resize(static_cast<size_t>(height));
    return stream;
}

TEST_F(RleDecodeTest, RowsOfLongAndShortBytePacketsDecodeAsTheirPixels) {
    std::mt19937 random(7);
    for (const int width : {1, 130, 255, 256, 257, 600, 1500}) {
        const int height = 9;
        const BytePackets stream = RandomBytePackets(width, height, random);
        for (const uint32_t linesACall : {1U, 4U, static_cast<uint32_t>(height)}) {
            MemoryFile file(
                RleFile(8, static_cast<uint16_t>(width), static_cast<uint16_t>(height), stream.packets));
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            Bytes delivered;
            for (int line = 0; line < height; line += static_cast<int>(linesACall)) {
                const uint32_t count = std::min(linesACall, static_cast<uint32_t>(height - line));
                Lines lines = GetLines(handle, count, width);
                ASSERT_EQ(lines.status, IFF_OK) << "width " << width << ", line " << line;
                EXPECT_TRUE(lines.guardIntact) << "width " << width << ", line " << line;
                delivered.insert(delivered.end(), lines.bytes.begin(), lines.bytes.end());
            }
            EXPECT_EQ(delivered, stream.pixels) << "width " << width << ", " << linesACall << " lines a call";
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

// 8-bit rows go straight into the host's lines where the packets buffered
// hold the whole row, but a line that fails is still left as it was.
TEST_F(RleDecodeTest, ALineThatFailsIsUntouchedAndTheLinesBeforeItAreExact) {
    std::mt19937 random(11);
    constexpr int kWidth = 300;
    constexpr int kHeight = 8;
    const BytePackets stream = RandomBytePackets(kWidth, kHeight, random);
    const Bytes whole = RleFile(8, kWidth, kHeight, stream.packets);
    const size_t header = whole.size() - stream.packets.size();
    for (size_t cut = 0; cut <= stream.packets.size(); ++cut) {
        const auto rowsWhole = static_cast<size_t>(
            std::upper_bound(stream.rowEnds.begin(), stream.rowEnds.end(), cut) - stream.rowEnds.begin());
        for (const uint32_t linesACall : {1U, static_cast<uint32_t>(kHeight)}) {
            MemoryFile file(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(header + cut)));
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            Bytes delivered;
            int32_t status = IFF_OK;
            for (int line = 0; line < kHeight && status == IFF_OK; line += static_cast<int>(linesACall)) {
                Lines lines = GetLines(handle, linesACall, kWidth);
                status = lines.status;
                EXPECT_TRUE(lines.guardIntact) << "cut at " << cut;
                delivered.insert(delivered.end(), lines.bytes.begin(), lines.bytes.end());
            }
            const size_t exact = rowsWhole * kWidth;
            ASSERT_EQ(status, rowsWhole == kHeight ? IFF_OK : IFF_ERR_READ) << "cut at " << cut;
            EXPECT_TRUE(std::equal(stream.pixels.begin(),
                                   stream.pixels.begin() + static_cast<ptrdiff_t>(exact), delivered.begin()))
                << "cut at " << cut << ": the lines before the failed one";
            EXPECT_TRUE(std::all_of(delivered.begin() + static_cast<ptrdiff_t>(exact), delivered.end(),
                                    [](uint8_t byte) { return byte == kPoison; }))
                << "cut at " << cut << ": the failed line and those after it";
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE
// The AVX2 code takes whole packets only, reads none of the bytes after the
// valid ones and writes none past the pixels it is given.
TEST_F(RleDecodeTest, TheAvx2BytePacketCodeKeepsWithinItsBytesAndPixels) {
    if (PlatformSimdLevel() < SimdLevel::kAvx2) {
        GTEST_SKIP() << "no AVX2 here";
    }
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        const int width = std::uniform_int_distribution<int>(1, 2000)(random);
        const BytePackets stream = RandomBytePackets(width, 1, random);
        const auto valid =
            static_cast<int32_t>(std::uniform_int_distribution<size_t>(0, stream.packets.size())(random));
        // Exactly the valid bytes, so that a memory checker sees a read past them.
        const Bytes packets(stream.packets.begin(), stream.packets.begin() + valid);
        const int32_t remaining = std::uniform_int_distribution<int32_t>(0, width)(random);
        Bytes row(static_cast<size_t>(remaining) + 64, kPoison);
        const BytePacketsDecoded decoded =
            DecodeBytePacketsAvx2(packets.data(), valid, row.data(), remaining);
        ASSERT_LE(decoded.bytes, valid);
        ASSERT_LE(decoded.pixels, remaining);
        // Whole packets: walking the headers reaches exactly the bytes consumed.
        int32_t at = 0;
        int32_t pixels = 0;
        int32_t packetCount = 0;
        while (at < decoded.bytes) {
            const uint8_t headerByte = packets[static_cast<size_t>(at)];
            at += (headerByte & 0x80) != 0 ? 2 : 2 + headerByte;
            pixels += (headerByte & 0x7F) + 1;
            packetCount += 1;
        }
        EXPECT_EQ(at, decoded.bytes);
        EXPECT_EQ(pixels, decoded.pixels);
        EXPECT_EQ(packetCount, decoded.packets);
        EXPECT_TRUE(std::equal(row.begin(), row.begin() + decoded.pixels, stream.pixels.begin()));
        EXPECT_TRUE(std::all_of(row.begin() + remaining, row.end(), [](uint8_t byte) {
            return byte == kPoison;
        })) << "nothing past the pixels given";
        // It stops only where a block no longer fits.
        EXPECT_TRUE(remaining - decoded.pixels < 128 || valid - decoded.bytes < 129);
    }
}
#endif

}  // namespace
}  // namespace tgaiff::test
