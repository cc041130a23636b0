// IFFSeek: compressed images positioned lazily and rewound, uncompressed
// ones at the row's offset, and every refusal.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class SeekTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// Eight rows of width 3 at 24 bits whose pixels tell their row.
Bytes EightRowPixels() {
    // Row 5, for example, is 05 02 00, 05 02 01, 05 02 02. The last byte changes at every pixel,
    // so a read that starts a pixel off fails the comparison just as a wrong row does.
    Bytes pixels;
    for (uint8_t row = 0; row < 8; ++row) {
        for (uint8_t i = 0; i < 3; ++i) {
            pixels.insert(pixels.end(), {row, static_cast<uint8_t>(row / 2), i});
        }
    }
    return pixels;
}

// Their run-length form, in packets that span rows.
PacketStream EightRowPackets() {
    // The fixed seed makes every call return the same packets. The checkpoint test needs this, as
    // it builds the file from one call and takes the expected row starts from another.
    std::mt19937 random(7);
    return EncodeRandomPackets(EightRowPixels(), 3, 3, random);
}

// Types 10 and 2 are run-length and uncompressed true colour. Both forms decode to the same 72
// bytes, 9 to a row.
TgaSpec EightRows(bool compressed) {
    TgaSpec spec;
    spec.imageType = compressed ? 10 : 2;
    spec.width = 3;
    spec.height = 8;
    spec.pixels = compressed ? EightRowPackets().packets : EightRowPixels();
    return spec;
}

TEST_F(SeekTest, AForwardSeekOnACompressedImageSkipsRowsAtTheNextRead) {
    const auto rows = ReadAllLines(BuildTga(EightRows(true)));
    ASSERT_EQ(rows.size(), 8u);
    MemoryFile file(BuildTga(EightRows(true)));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    // Counted after opening, so that only callbacks of the seek itself could change the number.
    const size_t calls = file.calls.size();
    EXPECT_EQ(IFFSeek(handle, 5), IFF_OK);
    EXPECT_EQ(file.calls.size(), calls) << "no callback runs";
    EXPECT_EQ(Probe(handle).pendingSkip, 5);
    EXPECT_EQ(GetLines(handle, 1, 9).bytes, rows[5]);
    EXPECT_EQ(Probe(handle).currentLine, 6);
    EXPECT_EQ(Probe(handle).pendingSkip, 0);

    // A seek to the line that comes next anyway changes nothing.
    const size_t before = file.calls.size();
    EXPECT_EQ(IFFSeek(handle, 6), IFF_OK);
    EXPECT_EQ(file.calls.size(), before);
    EXPECT_EQ(GetLines(handle, 1, 9).bytes, rows[6]);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// Expects a backward seek to make exactly one seek callback, straight to the packet holding the
// row's first pixel, and to leave nothing pending. The row itself may begin inside that packet, so
// the pixels before it are checked as well as the offset.
TEST_F(SeekTest, ABackwardSeekOnACompressedImageResumesAtTheRowsCheckpoint) {
    const auto rows = ReadAllLines(BuildTga(EightRows(true)));
    const PacketStream stream = EightRowPackets();
    for (int32_t mode : {IFF_OPEN_READ, 3}) {
        for (int32_t line = 0; line < 6; ++line) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", line " << line);
            MemoryFile file(BuildTga(EightRows(true)));
            IFFImageInfo info{};
            int32_t handle = OpenMemory(file, mode, &info);
            ASSERT_GT(handle, 0);
            ASSERT_EQ(GetLines(handle, 6, 9).status, IFF_OK);
            const size_t seeks = file.CallsOf(Callback::Seek).size();
            EXPECT_EQ(IFFSeek(handle, line), IFF_OK);
            const std::vector<FileCall> after = file.CallsOf(Callback::Seek);
            ASSERT_EQ(after.size(), seeks + 1);
            EXPECT_EQ(after.back().first, 18 + static_cast<int32_t>(stream.rowStarts[line]))
                << "to the packet the row starts in";
            EXPECT_EQ(after.back().second, IFF_SEEK_SET);
            const RecordProbe record = Probe(handle);
            EXPECT_EQ(record.currentLine, line);
            EXPECT_EQ(record.pendingSkip, 0);
            // Packet bytes and carried pixels belong to the old position and must be gone, or the
            // next row would begin with them.
            EXPECT_EQ(record.packetBytes, 0);
            EXPECT_EQ(record.carryPixels, 0);
            // Pixels of the packet that belong to earlier rows. If the first packet held 5 pixels,
            // row 1 would start at that same packet with 3 pixels already taken.
            EXPECT_EQ(record.pixelsTaken, stream.rowStartPixelsBefore[line]);
            // Reads through to the last row, so an error in the resumed packet state also shows in
            // rows after the target.
            Lines rest = GetLines(handle, static_cast<uint32_t>(8 - line), 9);
            ASSERT_EQ(rest.status, IFF_OK);
            for (int32_t row = line; row < 8; ++row) {
                EXPECT_EQ(
                    Bytes(rest.bytes.begin() + (row - line) * 9, rest.bytes.begin() + (row - line + 1) * 9),
                    rows[row]);
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

TEST_F(SeekTest, AnUncompressedImageIsPositionedAtTheRow) {
    TgaSpec spec;
    spec.width = 100;
    spec.height = 20;
    for (int row = 0; row < 20; ++row) {
        spec.pixels.insert(spec.pixels.end(), 300, static_cast<uint8_t>(row));
    }
    MemoryFile file(BuildTga(spec));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFSeek(handle, 10), IFF_OK);
    const FileCall seek = file.CallsOf(Callback::Seek).back();
    // 18 + 10 * 300: the header, then ten rows of 100 pixels at 3 bytes.
    EXPECT_EQ(seek.first, 3018);
    EXPECT_EQ(seek.second, IFF_SEEK_SET);
    EXPECT_EQ(Probe(handle).currentLine, 10);
    EXPECT_EQ(GetLines(handle, 1, 300).bytes, Bytes(300, 10));
    EXPECT_EQ(IFFSeek(handle, 3), IFF_OK);
    EXPECT_EQ(GetLines(handle, 1, 300).bytes, Bytes(300, 3));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(SeekTest, LinesOutsideTheImageAreRefusedAndChangeNothing) {
    for (bool compressed : {false, true}) {
        for (int32_t line : {-1, 8, 9, INT32_MAX, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << (compressed ? "rle " : "") << "line " << line);
            MemoryFile file(BuildTga(EightRows(compressed)));
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            ASSERT_EQ(GetLines(handle, 3, 9).status, IFF_OK);
            ASSERT_EQ(IFFSeek(handle, 5), IFF_OK);
            const RecordProbe before = Probe(handle);
            const size_t calls = file.calls.size();
            EXPECT_EQ(IFFSeek(handle, line), IFF_ERR_PARAM);
            EXPECT_EQ(file.calls.size(), calls);
            const RecordProbe after = Probe(handle);
            EXPECT_EQ(after.currentLine, before.currentLine);
            EXPECT_EQ(after.pendingSkip, before.pendingSkip);
            EXPECT_EQ(after.lastStatus, IFF_OK);
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

TEST_F(SeekTest, ACompressedImageBeingWrittenCannotBeRepositioned) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 3, 8));
    ASSERT_GT(handle, 0);
    const size_t calls = file.calls.size();
    EXPECT_EQ(IFFSeek(handle, 0), IFF_ERR_NOSEEK);
    EXPECT_EQ(IFFSeek(handle, -1), IFF_ERR_NOSEEK) << "before the range is tested";
    EXPECT_EQ(file.calls.size(), calls);
    EXPECT_EQ(Probe(handle).currentLine, 0);
    const Bytes line(9, 0x42);
    ASSERT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
    // A successful write and a successful query come between the refusal and the status check, to
    // show that neither clears the stored error.
    int16_t lineBytes = 0;
    ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes), IFF_OK);
    int32_t status = 0;
    ASSERT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_ERR_NOSEEK) << "kept after later successful calls";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(SeekTest, AnUncompressedImageBeingWrittenIsPositionedAlike) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 3, 8));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFSeek(handle, 4), IFF_OK);
    EXPECT_EQ(file.CallsOf(Callback::Seek).back().first, 18 + 4 * 9);
    EXPECT_EQ(Probe(handle).currentLine, 4);
    EXPECT_EQ(IFFSeek(handle, 8), IFF_ERR_PARAM);
    int32_t status = -1;
    ASSERT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_OK) << "only a refused compressed seek is kept";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(SeekTest, RowOffsetsAreComputedIn64Bits) {
    // 65535 pixels of 32 bits: rows of 262140 bytes. Row 8192 still starts
    // below 2^31, row 8193 does not and cannot be reached through the
    // callback's 32-bit offset.
    TgaSpec spec;
    // Only the dimensions and depth matter here: no row is read, so no pixels are supplied.
    spec.pixelDepth = 32;
    spec.width = 65535;
    spec.height = 65535;
    MemoryFile file(BuildTga(spec));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFSeek(handle, 8192), IFF_OK);
    // This is 2147450898, just under the limit of 2147483647. One more row gives 2147713038, which
    // no longer fits.
    EXPECT_EQ(file.CallsOf(Callback::Seek).back().first, 18 + 8192 * 262140);
    const size_t calls = file.calls.size();
    for (int32_t line : {8193, 40000, 65534}) {
        EXPECT_EQ(IFFSeek(handle, line), IFF_ERR_SEEK) << line;
    }
    EXPECT_EQ(file.calls.size(), calls) << "no wrapped offset reaches the callback";
    EXPECT_EQ(Probe(handle).currentLine, 8192);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(SeekTest, AFailedSeekChangesNothing) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "rle" : "uncompressed");
        const auto rows = ReadAllLines(BuildTga(EightRows(compressed)));
        MemoryFile file(BuildTga(EightRows(compressed)));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(GetLines(handle, 4, 9).status, IFF_OK);
        const RecordProbe before = Probe(handle);
        file.faults = {{Callback::Seek, file.CountOf(Callback::Seek) + 1}};
        EXPECT_EQ(IFFSeek(handle, 1), IFF_ERR_SEEK);
        const RecordProbe after = Probe(handle);
        EXPECT_EQ(after.currentLine, 4);
        EXPECT_EQ(after.pendingSkip, before.pendingSkip);
        // Packet state has to survive too: if it were cleared before the callback succeeded, the
        // read of row 4 below would lose its place in the stream.
        EXPECT_EQ(after.packetBytes, before.packetBytes);
        EXPECT_EQ(after.packetsConsumed, before.packetsConsumed);
        EXPECT_EQ(after.carryPixels, before.carryPixels);
        EXPECT_EQ(after.lastStatus, IFF_OK);
        EXPECT_EQ(GetLines(handle, 1, 9).bytes, rows[4]) << "reading goes on where it stood";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(SeekTest, DeadHandlesAreRefused) {
    EXPECT_EQ(IFFSeek(0, 0), IFF_ERR_PARAM);
    EXPECT_EQ(IFFSeek(-5, 0), IFF_ERR_PARAM);
    MemoryFile file(BuildTga(EightRows(false)));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(IFFClose(handle), IFF_OK);
    EXPECT_EQ(IFFSeek(handle, 0), IFF_ERR_PARAM);
}

}  // namespace
}  // namespace tgaiff::test
