// The row index of run-length images (IFFCTL_INDEX): one handle hands the
// checkpoints of the rows it passed to another handle of the same file,
// whose seeks then start at the row's own packet and read the lines of
// reading forward; indexes of other files, of other versions, cut or
// damaged are refused and change nothing; lying ones stay inside the
// handle's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "rle_image.h"
#include "row_index_bytes.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class RowIndexTest : public PluginTest {};
// Run under ThreadSanitizer too.
class RowIndexThreadsTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

constexpr uint32_t kSeed = 20270104;
constexpr auto kFixedBytes = static_cast<int32_t>(kIndexFixedBytes);
constexpr auto kEntryBytes = static_cast<int32_t>(kIndexEntryBytes);

int RandomIn(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

struct Reader : RawLineReader {
    using RawLineReader::RawLineReader;

    [[nodiscard]] int32_t IndexSize() const {
        int32_t size = -1;
        EXPECT_EQ(IFFControl(handle, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size), IFF_OK);
        return size;
    }

    [[nodiscard]] Bytes Index() const {
        Bytes index(static_cast<size_t>(IndexSize()) + kGuardBytes, kPoison);
        EXPECT_EQ(IFFControl(handle, IFFCTL_INDEX, 0, 0, index.data()), IFF_OK);
        const auto end = index.end() - static_cast<ptrdiff_t>(kGuardBytes);
        EXPECT_TRUE(std::all_of(end, index.end(), [](uint8_t byte) { return byte == kPoison; }))
            << "the copy keeps to its size";
        index.erase(end, index.end());
        return index;
    }

    [[nodiscard]] int32_t Adopt(const Bytes &index) const {
        return IFFControl(handle, IFFCTL_INDEX, static_cast<int32_t>(index.size()), 0,
                          const_cast<uint8_t *>(index.data()));
    }

    void ReadForward(int32_t lines) const {
        for (int32_t line = 0; line < lines; ++line) {
            ASSERT_EQ(GetLines(handle, 1, lineBytes).status, IFF_OK) << "line " << line;
        }
    }
};

TEST_F(RowIndexTest, EveryRowReadThroughAnAdoptedIndexEqualsTheForwardRead) {
    std::mt19937 random(kSeed);
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        for (int index = 0; index < 25; ++index) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << kSeed << ", depth " << int(depth) << ", case " << index);
            const RleImage image = MakeRleImage(random, depth, index % 3 == 0 ? 4 : 300, true);
            const auto height = static_cast<int32_t>(image.rows.size());
            ASSERT_GT(height, 0);

            // The builder reads some rows, or all; its index covers them and
            // the start of the row after them.
            const Reader builder(image.file);
            const int32_t passed = RandomIn(random, 0, 2) == 0 ? RandomIn(random, 0, height) : height;
            builder.ReadForward(passed);
            const int32_t covered = std::min(passed + 1, height);
            ASSERT_EQ(builder.IndexSize(), kFixedBytes + kEntryBytes * covered);
            const Bytes built = builder.Index();

            const Reader reader(image.file);
            ASSERT_EQ(reader.Adopt(built), IFF_OK);
            EXPECT_EQ(reader.Index(), built) << "the adopted index is handed on as it came";

            // The first seek far ahead goes straight to the row's packet.
            const int32_t first = RandomIn(random, 0, height - 1);
            const size_t seeksAtOpen = reader.file.CallsOf(Callback::Seek).size();
            ASSERT_EQ(IFFSeek(reader.handle, first), IFF_OK);
            const std::vector<FileCall> seeks = reader.file.CallsOf(Callback::Seek);
            const int32_t nearest = std::min(first, covered - 1);
            if (nearest > 4) {
                ASSERT_EQ(seeks.size(), seeksAtOpen + 1) << "line " << first;
                EXPECT_EQ(seeks.back().first, image.RowStart(nearest)) << "line " << first;
            }
            Lines got = GetLines(reader.handle, 1, reader.lineBytes);
            ASSERT_EQ(got.status, IFF_OK) << "line " << first;
            ASSERT_EQ(got.bytes, image.rows[static_cast<size_t>(first)]) << "line " << first;

            // Then a random set of rows in random order, some twice, up to
            // 3 lines a call.
            const int count = RandomIn(random, 1, height * 2);
            for (int i = 0; i < count; ++i) {
                const int32_t line = RandomIn(random, 0, height - 1);
                const int32_t lines = RandomIn(random, 1, std::min(3, height - line));
                ASSERT_EQ(IFFSeek(reader.handle, line), IFF_OK);
                got = GetLines(reader.handle, static_cast<uint32_t>(lines), reader.lineBytes);
                ASSERT_EQ(got.status, IFF_OK) << "line " << line;
                ASSERT_TRUE(got.guardIntact);
                Bytes expected;
                for (int32_t next = line; next < line + lines; ++next) {
                    const Bytes &row = image.rows[static_cast<size_t>(next)];
                    expected.insert(expected.end(), row.begin(), row.end());
                }
                ASSERT_EQ(got.bytes, expected) << "lines " << line << " to " << line + lines - 1;
            }
        }
    }
}

TEST_F(RowIndexTest, AHandleThatDecodedRowsItselfAdoptsTheRowsBeyondThem) {
    std::mt19937 random(kSeed + 1);
    RleImage image;
    do {
        image = MakeRleImage(random, 24, 50, true);
    } while (image.rows.size() < 20);
    const auto height = static_cast<int32_t>(image.rows.size());
    const Reader builder(image.file);
    builder.ReadForward(height);
    const Reader reader(image.file);
    reader.ReadForward(5);
    ASSERT_EQ(reader.Adopt(builder.Index()), IFF_OK);
    EXPECT_EQ(Probe(reader.handle).checkpointRows, height);
    EXPECT_EQ(reader.Index(), builder.Index());
    for (int32_t line = height - 1; line >= 0; line -= 3) {
        ASSERT_EQ(IFFSeek(reader.handle, line), IFF_OK);
        ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[static_cast<size_t>(line)]);
    }
}

TEST_F(RowIndexTest, IndexesOfOtherFilesOtherVersionsCutOrDamagedAreRefusedAndChangeNothing) {
    // Width 3 at 8 bits: the run of 7 covers rows 0 and 1 and starts row 2,
    // so rows start at packet boundaries and inside packets.
    TgaSpec spec;
    spec.imageType = 11;
    spec.pixelDepth = 8;
    spec.width = 3;
    spec.height = 6;
    spec.pixels = {0x86, 0x11, 0x01, 1, 2, 0x84, 0x22, 0x02, 3, 4, 5, 0x80, 0x33};
    const Bytes file = BuildTga(spec);
    const Reader builder(file);
    builder.ReadForward(6);
    const Bytes index = builder.Index();
    ASSERT_EQ(index.size(), static_cast<size_t>(kFixedBytes + 6 * kEntryBytes));

    // Indexes of files that differ from this one in their header alone.
    std::vector<std::pair<const char *, Bytes>> others;
    for (const auto &change :
         {std::pair<const char *, int>{"another width", 0}, {"an ID field", 1}, {"another origin", 2}}) {
        TgaSpec other = spec;
        if (change.second == 0) {
            other.width = 6;
            other.height = 3;
        } else if (change.second == 1) {
            other.idLength = 3;
        } else {
            other.descriptor = 0x20;
        }
        const Reader otherBuilder(BuildTga(other));
        otherBuilder.ReadForward(other.height);
        others.emplace_back(change.first, otherBuilder.Index());
    }

    // Well-formed damage: the checksum made to fit again.
    std::vector<std::pair<const char *, Bytes>> resealed;
    const auto add = [&](const char *name, auto change) {
        Bytes damaged = index;
        change(damaged);
        ResealRowIndex(damaged);
        resealed.emplace_back(name, damaged);
    };
    add("another version", [](Bytes &b) { b[kIndexVersionAt] = 2; });
    add("another data offset", [](Bytes &b) { b[kIndexDataOffsetAt] += 1; });
    add("a step of 2", [](Bytes &b) { b[kIndexStepAt] = 2; });
    add("more entries than it holds", [](Bytes &b) { b[kIndexEntryCountAt] = 7; });
    add("fewer entries than it holds", [](Bytes &b) { b[kIndexEntryCountAt] = 5; });
    add("no entries", [](Bytes &b) { b[kIndexEntryCountAt] = 0; });
    add("a first row after the data",
        [](Bytes &b) { SetRowIndexEntry(b, 0, RowIndexEntry(b, 0) + (1 << 7)); });
    add("rows out of order", [](Bytes &b) {
        const uint64_t third = RowIndexEntry(b, 3);
        SetRowIndexEntry(b, 3, RowIndexEntry(b, 2));
        SetRowIndexEntry(b, 2, third);
    });
    add("a row repeated", [](Bytes &b) { SetRowIndexEntry(b, 4, RowIndexEntry(b, 3)); });
    add("a row starting inside a packet that cannot hold it",
        [](Bytes &b) { SetRowIndexEntry(b, 1, RowIndexEntry(b, 1) + 1); });
    add("a row further on than the rows before reach",
        [](Bytes &b) { SetRowIndexEntry(b, 5, uint64_t{18 + 31} << 7); });
    add("a row at the farthest offset", [](Bytes &b) { SetRowIndexEntry(b, 5, ~uint64_t{0} << 7); });

    const Reader reader(file);
    const RecordProbe before = Probe(reader.handle);
    const Bytes ownIndex = reader.Index();
    const auto expectNothingChanged = [&](const char *name) {
        EXPECT_EQ(Probe(reader.handle).checkpointRows, before.checkpointRows) << name;
        EXPECT_EQ(reader.Index(), ownIndex) << name;
    };
    for (const auto &[name, other] : others) {
        EXPECT_EQ(reader.Adopt(other), IFF_ERR_DATA) << name;
        expectNothingChanged(name);
    }
    for (const auto &[name, damaged] : resealed) {
        EXPECT_EQ(reader.Adopt(damaged), IFF_ERR_DATA) << name;
        expectNothingChanged(name);
    }
    // Every byte changed, every bit in turn.
    for (size_t at = 0; at < index.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = index;
            damaged[at] ^= static_cast<uint8_t>(1 << bit);
            ASSERT_EQ(reader.Adopt(damaged), IFF_ERR_DATA) << "byte " << at << ", bit " << bit;
        }
    }
    expectNothingChanged("bits flipped");
    // Cut at every length (a length of 0 asks for a copy): too short for
    // one entry is a size no index has.
    for (size_t size = 1; size < index.size(); ++size) {
        Bytes cut(index.begin(), index.begin() + static_cast<ptrdiff_t>(size));
        const int32_t status =
            IFFControl(reader.handle, IFFCTL_INDEX, static_cast<int32_t>(size), 0, cut.data());
        EXPECT_EQ(status, size < kFixedBytes + kEntryBytes ? IFF_ERR_PARAM : IFF_ERR_DATA)
            << "cut to " << size;
    }
    expectNothingChanged("cut");
    // Sizes that no index of this image has, and no index at all.
    Bytes longer = index;
    longer.resize(index.size() + kEntryBytes);
    for (int32_t size : {-1, INT32_MIN, static_cast<int32_t>(longer.size())}) {
        EXPECT_EQ(IFFControl(reader.handle, IFFCTL_INDEX, size, 0, longer.data()), IFF_ERR_PARAM) << size;
    }
    EXPECT_EQ(IFFControl(reader.handle, IFFCTL_INDEX, static_cast<int32_t>(index.size()), 0, nullptr),
              IFF_ERR_PARAM);
    expectNothingChanged("sizes");

    // The handle still takes the index of its own file, and reads by it.
    ASSERT_EQ(reader.Adopt(index), IFF_OK);
    EXPECT_EQ(Probe(reader.handle).checkpointRows, 6);
    const Rows rows = ReadAllLines(file, IFF_SAMPLES_RAW);
    ASSERT_EQ(rows, (Rows{{0x11, 0x11, 0x11},
                          {0x11, 0x11, 0x11},
                          {0x11, 1, 2},
                          {0x22, 0x22, 0x22},
                          {0x22, 0x22, 3},
                          {4, 5, 0x33}}));
    for (int32_t line : {5, 2, 4, 1, 3, 0}) {
        ASSERT_EQ(IFFSeek(reader.handle, line), IFF_OK);
        ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, rows[static_cast<size_t>(line)]);
    }
}

TEST_F(RowIndexTest, AnIndexContradictingRowsTheHandleDecodedIsRefused) {
    // Two files with one header: the index of one is the other's as far as
    // the header tells, until the rows decoded disagree with it.
    std::mt19937 random(kSeed + 2);
    TgaSpec spec;
    spec.imageType = 10;
    spec.pixelDepth = 24;
    spec.width = 5;
    spec.height = 40;
    std::vector<Bytes> files;
    for (int i = 0; i < 2; ++i) {
        spec.pixels = EncodeRandomPackets(RandomPixels(5 * 40, 3, random), 3, 5, random).packets;
        files.push_back(BuildTga(spec));
    }
    const Reader builder(files[1]);
    builder.ReadForward(40);
    const Bytes index = builder.Index();

    const Reader decoded(files[0]);
    decoded.ReadForward(10);
    const Bytes own = decoded.Index();
    ASSERT_NE(Bytes(own.begin() + kIndexEntriesAt, own.end() - 8),
              Bytes(index.begin() + kIndexEntriesAt, index.begin() + kIndexEntriesAt + 11 * kIndexEntryBytes))
        << "the files' first rows start alike";
    EXPECT_EQ(decoded.Adopt(index), IFF_ERR_DATA);
    EXPECT_EQ(decoded.Index(), own);

    // A handle that decoded nothing cannot tell: the lie gives wrong lines
    // or failed ones, and stays within the buffers.
    const Reader fresh(files[0]);
    ASSERT_EQ(fresh.Adopt(index), IFF_OK);
    for (int32_t line : {39, 10, 30, 0, 20, 5, 39, 38}) {
        ASSERT_EQ(IFFSeek(fresh.handle, line), IFF_OK);
        const Lines got = GetLines(fresh.handle, 1, fresh.lineBytes);
        EXPECT_TRUE(got.guardIntact) << "line " << line;
    }
}

TEST_F(RowIndexTest, ALyingLastEntryNeverPutsAResumeOutsideTheBufferedBytes) {
    // Found by the index fuzz target. Width 100 at 8 bits, every row one run
    // of 2 bytes: row r starts at 18 + 2r. The forged index covers rows 0 to
    // 3 and puts row 3 far past the file's end, within what three rows could
    // reach. Walking to row 3 from row 1 finds where row 4 really starts,
    // before the forged row 3; a resume at row 3 must not take row 4's start
    // for the end of row 3's bytes.
    TgaSpec spec;
    spec.imageType = 11;
    spec.pixelDepth = 8;
    spec.width = 100;
    spec.height = 10;
    for (uint8_t row = 0; row < 10; ++row) {
        spec.pixels.insert(spec.pixels.end(), {0x80 | 99, row});
    }
    const Bytes file = BuildTga(spec);
    Bytes index;
    {
        const Reader builder(file);
        builder.ReadForward(3);
        index = builder.Index();
    }
    ASSERT_EQ(RowIndexEntry(index, 3), uint64_t{18 + 6} << 7);
    SetRowIndexEntry(index, 3, uint64_t{18 + 3 * 200} << 7);
    ResealRowIndex(index);

    const Reader reader(file);
    ASSERT_EQ(reader.Adopt(index), IFF_OK);
    ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, Bytes(100, 0));
    ASSERT_EQ(IFFSeek(reader.handle, 3), IFF_OK);
    ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, Bytes(100, 3)) << "walked to, not resumed";
    for (int32_t line : {3, 4, 3, 9}) {
        const int32_t sought = IFFSeek(reader.handle, line);
        EXPECT_TRUE(sought == IFF_OK || sought == IFF_ERR_SEEK) << sought;
        const Lines got = GetLines(reader.handle, 1, reader.lineBytes);
        EXPECT_TRUE(got.guardIntact) << "line " << line;
        EXPECT_TRUE(got.status == IFF_OK || got.status == IFF_ERR_DATA || got.status == IFF_ERR_READ)
            << "line " << line << ": " << got.status;
    }
}

TEST_F(RowIndexTest, OnlyRunLengthReadingHandlesHaveAnIndex) {
    TgaSpec spec;
    spec.imageType = 3;
    spec.pixelDepth = 8;
    spec.width = 4;
    spec.height = 2;
    spec.pixels = Bytes(8, 9);
    MemoryFile plain(BuildTga(spec));
    const int32_t handle = OpenForReading(plain);
    ASSERT_GT(handle, 0);
    int32_t size = -1;
    Bytes data(64, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size), IFF_ERR_UNSUPPORTED);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(IFFControl(handle, IFFCTL_INDEX, 0, 0, data.data()), IFF_ERR_UNSUPPORTED);
    EXPECT_EQ(IFFControl(handle, IFFCTL_INDEX, 54, 0, data.data()), IFF_ERR_UNSUPPORTED);
    EXPECT_EQ(data, Bytes(64, 0));
    EXPECT_EQ(IFFClose(handle), IFF_OK);

    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        MemoryFile written;
        const int32_t writer =
            OpenForWriting(written, IFFImageInfo{0, 4, 2, IFF_COLOR_GRAY, 8, compression, 0});
        ASSERT_GT(writer, 0);
        EXPECT_EQ(IFFControl(writer, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size), IFF_ERR_PARAM);
        EXPECT_EQ(IFFControl(writer, IFFCTL_INDEX, 0, 0, data.data()), IFF_ERR_PARAM);
        EXPECT_EQ(IFFControl(writer, IFFCTL_INDEX, 54, 0, data.data()), IFF_ERR_PARAM);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(data, Bytes(64, 0));
        EXPECT_EQ(IFFClose(writer), IFF_OK);
    }

    spec.imageType = 11;
    spec.pixels = {0x87, 9};
    MemoryFile packed(BuildTga(spec));
    const int32_t reader = OpenForReading(packed);
    ASSERT_GT(reader, 0);
    EXPECT_EQ(IFFControl(reader, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, nullptr), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(reader, IFFCTL_INDEX, 0, 0, nullptr), IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(reader), IFF_OK);
}

TEST_F(RowIndexThreadsTest, ReadersOnThreadsShareOneIndexAndReadTheirBlocksOfRows) {
    std::mt19937 random(kSeed + 3);
    RleImage image;
    do {
        image = MakeRleImage(random, 24, 80);
    } while (image.rows.size() < 48);
    const auto height = static_cast<int32_t>(image.rows.size());
    Bytes index;
    {
        const Reader builder(image.file);
        builder.ReadForward(height);
        index = builder.Index();
    }
    constexpr int32_t kReaders = 8;
    std::vector<int> wrongRows(kReaders, 0);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            const Reader reader(image.file);
            if (reader.Adopt(index) != IFF_OK) {
                wrongRows[static_cast<size_t>(t)] = height;
                return;
            }
            // Last block first: each reader starts far from row 0.
            const int32_t first = height * (kReaders - 1 - t) / kReaders;
            const int32_t end = height * (kReaders - t) / kReaders;
            wrongRows[static_cast<size_t>(t)] += IFFSeek(reader.handle, first) == IFF_OK ? 0 : 1;
            for (int32_t line = first; line < end; ++line) {
                const Lines got = GetLines(reader.handle, 1, reader.lineBytes);
                wrongRows[static_cast<size_t>(t)] +=
                    got.status == IFF_OK && got.bytes == image.rows[static_cast<size_t>(line)] ? 0 : 1;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int32_t t = 0; t < kReaders; ++t) {
        EXPECT_EQ(wrongRows[static_cast<size_t>(t)], 0) << "reader " << t;
    }
}

}  // namespace
}  // namespace tgaiff::test
