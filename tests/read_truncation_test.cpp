// Damaged files: every fixture cut at every length, and its pixel data with
// bytes changed. A line is either delivered right with status 0 or refused
// with 10 from the first incomplete line on; nothing is written past the
// lines asked for, and host buffers are poisoned so that unwritten bytes of
// a line reported as delivered show.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class ReadTruncationTest : public PluginTest {
protected:
    static void ExpectReadIsContained(const std::vector<uint8_t> &bytes);
};

using Bytes = std::vector<uint8_t>;

// One generated file together with the offsets that turn a cut length into the expected outcome.
// rowEnds rises row by row and counts from dataOffset, while mapEnd counts from the start of the
// file. A mapEnd of 0 means the image has no palette to ask for.
struct Fixture {
    const char *name;
    Bytes bytes;
    size_t dataOffset;
    std::vector<size_t> rowEnds;  // pixel-data bytes each row needs
    size_t mapEnd = 0;            // colour-mapped: the end of the palette's entries
};

// Builds eight files, each of the four depths once uncompressed and once run-length coded. The
// generator starts from a constant seed, so both tests work on the same files and a failing cut or
// byte change can be repeated.
std::vector<Fixture> Fixtures() {
    std::mt19937 random(99);
    std::vector<Fixture> fixtures;
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        const int pixelBytes = depth / 8;
        for (bool compressed : {false, true}) {
            TgaSpec spec;
            // Adding 8 to an image type selects its run-length form: depth 8 gives 1 or 9, the
            // other depths give 2 or 10.
            spec.imageType = static_cast<uint8_t>((depth == 8 ? 1 : 2) + (compressed ? 8 : 0));
            spec.pixelDepth = depth;
            spec.width = compressed ? 11 : 5;
            spec.height = compressed ? 7 : 4;
            spec.idLength = 3;
            if (depth == 8) {
                spec.colorMapType = 1;
                spec.mapEntryBits = 24;
                spec.mapLength = 6;
                spec.map = RandomPixels(6, 3, random);
            }
            const Bytes pixels =
                RandomPixels(static_cast<size_t>(spec.width) * spec.height, pixelBytes, random);
            // The pixel data follow the 18-byte header, the 3 ID bytes and the map. With a map of
            // 6 entries of 3 bytes they start at 18 + 3 + 18 = 39, without one at 21.
            Fixture fixture{compressed ? "rle" : "uncompressed", {}, 18 + 3 + spec.map.size(), {}, 0};
            if (compressed) {
                // The length of an encoded row depends on the packets drawn, so the row ends come
                // from the encoder and cannot be worked out from the width.
                PacketStream stream = EncodeRandomPackets(pixels, pixelBytes, spec.width, random);
                spec.pixels = stream.packets;
                fixture.rowEnds = stream.rowEnds;
            } else {
                spec.pixels = pixels;
                for (size_t row = 1; row <= spec.height; ++row) {
                    // Five pixels of 24 bits make 15 bytes a row, so the four ends are 15, 30, 45
                    // and 60.
                    fixture.rowEnds.push_back(row * spec.width * pixelBytes);
                }
            }
            fixture.mapEnd = spec.map.empty() ? 0 : 18 + 3 + spec.map.size();
            fixture.bytes = BuildTga(spec);
            fixtures.push_back(std::move(fixture));
        }
    }
    return fixtures;
}

TEST_F(ReadTruncationTest, ACutFileDeliversItsCompleteLinesAndRefusesTheRest) {
    for (const Fixture &fixture : Fixtures()) {
        // The lines of the uncut file are the reference for every cut. ReadAllLines returns
        // nothing when a line fails, so the size check must stand before rows[0] is used.
        const auto rows = ReadAllLines(fixture.bytes);
        ASSERT_EQ(rows.size(), fixture.rowEnds.size());
        const auto lineBytes = static_cast<int32_t>(rows[0].size());
        for (size_t cut = 0; cut < fixture.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message()
                         << fixture.name << " of " << fixture.bytes.size() << " bytes cut at " << cut);
            Bytes bytes(fixture.bytes.begin(), fixture.bytes.begin() + static_cast<ptrdiff_t>(cut));
            // Without a whole header the open itself fails and returns the negated error code.
            // From 18 bytes on it must succeed, even if the ID or the palette is cut.
            if (cut < 18) {
                MemoryFile file(bytes);
                IFFImageInfo info{};
                EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, &info), -IFF_ERR_READ);
                continue;
            }
            // Pixel bytes left after the cut, held at 0 because the unsigned subtraction would
            // wrap for a cut before the data. For the uncompressed 24-bit file a cut at 52 leaves
            // 52 - 21 = 31 bytes; the ends 15 and 30 fit, so two rows are complete. An end equal
            // to the bytes left counts as complete.
            const size_t data = cut > fixture.dataOffset ? cut - fixture.dataOffset : 0;
            const auto complete = static_cast<size_t>(std::count_if(
                fixture.rowEnds.begin(), fixture.rowEnds.end(), [&](size_t end) { return end <= data; }));

            // One call per line.
            MemoryFile file(bytes);
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            if (fixture.mapEnd != 0) {
                // The palette is all or nothing: it is delivered when the cut spares its last
                // entry, and otherwise the buffer keeps its poison. Asking before any line also
                // shows that the request does not disturb the line reading that follows.
                Bytes palette(768, kPoison);
                const int32_t status = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
                EXPECT_EQ(status, cut >= fixture.mapEnd ? IFF_OK : IFF_ERR_READ);
                if (status != IFF_OK) {
                    EXPECT_EQ(palette, Bytes(768, kPoison));
                }
            }
            // Runs one call beyond the last row. That extra call has row equal to rows.size(),
            // which is never below complete, so it takes the refusing branch and does not index
            // rows.
            for (size_t row = 0; row <= rows.size(); ++row) {
                Lines line = GetLines(handle, 1, lineBytes);
                EXPECT_TRUE(line.guardIntact);
                if (row < complete) {
                    ASSERT_EQ(line.status, IFF_OK) << "row " << row;
                    ASSERT_EQ(line.bytes, rows[row]) << "row " << row;
                } else {
                    ASSERT_EQ(line.status, IFF_ERR_READ) << "row " << row;
                    ASSERT_EQ(line.bytes, Bytes(lineBytes, kPoison)) << "row " << row;
                }
            }
            // The failed calls must not advance the handle: it still stands at the first
            // incomplete row, however often that row was asked for.
            EXPECT_EQ(Probe(handle).currentLine, static_cast<int32_t>(complete));
            EXPECT_EQ(IFFClose(handle), IFF_OK);

            // One call for every line.
            MemoryFile again(bytes);
            handle = OpenForReading(again);
            ASSERT_GT(handle, 0);
            // A single status covers the whole call, so one missing row makes it an error although
            // the rows before it have been delivered. The loop below checks both halves of the
            // buffer.
            Lines all = GetLines(handle, static_cast<uint32_t>(rows.size()), lineBytes);
            EXPECT_EQ(all.status, complete == rows.size() ? IFF_OK : IFF_ERR_READ);
            EXPECT_TRUE(all.guardIntact);
            for (size_t row = 0; row < rows.size(); ++row) {
                const auto first = all.bytes.begin() + static_cast<ptrdiff_t>(row) * lineBytes;
                const Bytes got(first, first + lineBytes);
                EXPECT_EQ(got, row < complete ? rows[row] : Bytes(lineBytes, kPoison)) << "row " << row;
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

// Reads a damaged file whole: whatever its bytes, the call ends with 0 or
// 10, writes no line it does not count, and nothing past the lines.
void ReadTruncationTest::ExpectReadIsContained(const Bytes &bytes) {
    MemoryFile file(bytes);
    IFFImageInfo info{};
    const int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    // Refusing the file is an accepted outcome, and there is then no handle to read from or close.
    if (handle <= 0) {
        return;
    }
    const int32_t lineBytes = Probe(handle).lineBytes;
    // A changed header byte can declare far more rows than the fixture has: a height of 7 with
    // 0x80 flipped in its high byte becomes 32775. The cap keeps the host buffer and the run time
    // small.
    const auto height = static_cast<uint32_t>(std::min(info.height, 64));
    Lines lines = GetLines(handle, height, lineBytes);
    EXPECT_TRUE(lines.status == IFF_OK || lines.status == IFF_ERR_READ) << lines.status;
    EXPECT_TRUE(lines.guardIntact);
    // This is the first request on a fresh handle, so its current line equals the number of lines
    // delivered.
    const auto delivered = static_cast<size_t>(Probe(handle).currentLine);
    EXPECT_EQ(delivered == height, lines.status == IFF_OK);
    EXPECT_TRUE(std::all_of(lines.bytes.begin() + static_cast<ptrdiff_t>(delivered * lineBytes),
                            lines.bytes.end(), [](uint8_t byte) { return byte == kPoison; }));
    Bytes palette(768, kPoison);
    const int32_t status = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
    // Each of the three results is possible, since the changed byte may lie in the image type or
    // in the fields that describe the map.
    EXPECT_TRUE(status == IFF_OK || status == IFF_ERR_UNSUPPORTED || status == IFF_ERR_READ) << status;
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadTruncationTest, ChangedBytesNeverLeadOutsideTheBuffers) {
    std::mt19937 random(5);
    for (const Fixture &fixture : Fixtures()) {
        for (size_t at = 0; at < fixture.bytes.size(); ++at) {
            // Flips of the run bit and of the count bits of packet headers,
            // and a random value.
            for (uint8_t change : {uint8_t{0x80}, uint8_t{0x7F}, static_cast<uint8_t>(random() | 1)}) {
                SCOPED_TRACE(testing::Message() << fixture.name << ": byte " << at << " ^ " << int(change));
                Bytes bytes = fixture.bytes;
                // An exclusive or with a nonzero value always alters the byte, and the random
                // value has its low bit set to make sure of that. For a packet header 0x85, a run
                // of 6, the change 0x80 gives 0x05, a raw packet of 6, and 0x7F gives 0xFA, a run
                // of 123.
                bytes[at] ^= change;
                ExpectReadIsContained(bytes);
                // Stops at the first change that fails, so the trace names that one byte and
                // change.
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
