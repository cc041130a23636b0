// Seeking in run-length images through row checkpoints: reading from the
// last row to the first gives the lines of reading forward, each seek goes
// to the packet the row starts in, rows skipped forward are decoded once,
// and a row resumed inside a packet survives a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "real_file_test.h"
#include "rle_image.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class CheckpointSeekTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

constexpr uint32_t kSeed = 20240707;

int RandomIn(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

struct Reader : RawLineReader {
    using RawLineReader::RawLineReader;

    // Seeks to `line`; the seek callbacks it made.
    [[nodiscard]] std::vector<FileCall> SeekTo(int32_t line) {
        const size_t before = file.CallsOf(Callback::Seek).size();
        EXPECT_EQ(IFFSeek(handle, line), IFF_OK);
        std::vector<FileCall> seeks = file.CallsOf(Callback::Seek);
        return std::vector<FileCall>(seeks.begin() + static_cast<ptrdiff_t>(before), seeks.end());
    }
};

TEST_F(CheckpointSeekTest, ReadingFromTheLastRowToTheFirstGivesTheLinesOfReadingForward) {
    std::mt19937 random(kSeed);
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        int bufferedLines = 0;  // lines whose seek back found their bytes buffered
        for (int index = 0; index < 30; ++index) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << kSeed << ", depth " << int(depth) << ", case " << index);
            // Narrow images too, where one packet spans many rows.
            const RleImage image = MakeRleImage(random, depth, index % 3 == 0 ? 4 : 300);
            const auto height = static_cast<int32_t>(image.rows.size());
            ASSERT_GT(height, 0);
            Reader reader(image.file);
            const RecordProbe opened = Probe(reader.handle);
            // Where the latest read after a seek back began: the rows from
            // there on are buffered.
            int64_t windowFrom = INT64_MAX;
            for (int32_t line = height - 1; line >= 0; --line) {
                const std::vector<FileCall> seeks = reader.SeekTo(line);
                // The row's bytes end where the next row starts, or with the
                // packet that row starts inside, bounded by the largest packet.
                const int64_t rowEnd =
                    line + 1 < height
                        ? image.RowStart(line + 1) +
                              (image.stream.rowStartPixelsBefore[static_cast<size_t>(line) + 1] > 0
                                   ? 1 + 128 * depth / 8
                                   : 0)
                        : 0;
                const bool buffered = line < height - 1 && image.RowStart(line) >= windowFrom;
                bufferedLines += buffered ? 1 : 0;
                if (line == height - 1) {
                    EXPECT_TRUE(seeks.empty()) << "the first seek goes forward over rows never decoded";
                } else if (buffered) {
                    EXPECT_TRUE(seeks.empty()) << "line " << line << " came with a later row's bytes";
                } else {
                    // Rows before any read after a seek back may be buffered
                    // from reading forward; the others are read with as
                    // many rows before them as the buffer holds.
                    ASSERT_LE(seeks.size(), 1u) << "line " << line;
                    if (!seeks.empty()) {
                        const int64_t from = std::max<int64_t>(
                            image.dataOffset,
                            std::min<int64_t>(image.RowStart(line), rowEnd - opened.windowCapacity));
                        EXPECT_EQ(seeks[0].first, from) << "line " << line;
                        EXPECT_EQ(seeks[0].second, IFF_SEEK_SET);
                        windowFrom = from;
                    }
                }
                if (line < height - 1) {
                    EXPECT_EQ(Probe(reader.handle).pendingSkip, 0) << "resumed at the line itself";
                }
                if (image.colorMapped && RandomIn(random, 0, 1) == 0) {
                    Bytes palette(768);
                    ASSERT_EQ(IFFControl(reader.handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
                }
                const size_t readsBefore = reader.file.CallsOf(Callback::Read).size();
                Lines got = GetLines(reader.handle, 1, reader.lineBytes);
                ASSERT_EQ(got.status, IFF_OK) << "line " << line;
                ASSERT_TRUE(got.guardIntact);
                ASSERT_EQ(got.bytes, image.rows[line]) << "line " << line;
                const std::vector<FileCall> reads = reader.file.CallsOf(Callback::Read);
                if (buffered) {
                    EXPECT_EQ(reads.size(), readsBefore) << "line " << line << ": no callback";
                } else if (!seeks.empty()) {
                    // One read, from where the seek went up to the row's end
                    // and never past it. Only a row and its last packet that
                    // the buffer cannot hold together take a second one.
                    const int64_t wanted = rowEnd - windowFrom;
                    ASSERT_GT(reads.size(), readsBefore) << "line " << line;
                    EXPECT_EQ(reads[readsBefore].first, std::min<int64_t>(opened.windowCapacity, wanted))
                        << "line " << line;
                    if (wanted <= opened.windowCapacity) {
                        EXPECT_EQ(reads.size(), readsBefore + 1) << "line " << line;
                    }
                    EXPECT_LE(reads.size(), readsBefore + 2) << "line " << line;
                    if (reads.size() > readsBefore + 1) {
                        windowFrom = INT64_MAX;
                    }
                } else if (line < height - 1) {
                    // Buffered from reading forward, but for the rest of the
                    // packet the row ends inside.
                    EXPECT_LE(reads.size(), readsBefore + 1) << "line " << line;
                }
                if (line % 5 == 0 && line + 1 < height) {
                    // Reading on from there refills by the usual rule.
                    const RecordProbe record = Probe(reader.handle);
                    const size_t readsThen = reader.file.CallsOf(Callback::Read).size();
                    ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[line + 1]);
                    const std::vector<FileCall> more = reader.file.CallsOf(Callback::Read);
                    if (record.packetBytes < 2 * record.fileRowBytes) {
                        ASSERT_GT(more.size(), readsThen) << "line " << line + 1;
                        EXPECT_EQ(more[readsThen].first, record.packetCapacity - record.packetBytes)
                            << "line " << line + 1;
                    }
                    if (more.size() > readsThen) {
                        // A refill keeps only the bytes from the cursor on.
                        windowFrom = INT64_MAX;
                    }
                }
            }
            if (HasFatalFailure()) {
                return;
            }
        }
        EXPECT_GT(bufferedLines, 0) << "depth " << int(depth) << ": every seek back read its row alone";
    }
}

// A file on disk behind the default file callbacks, through a table that
// counts the reads and seeks: IFFOpen hands the table to its open callback
// as the name.
struct CountedFile {
    IFFFileProcs procs;  // first: its address is the name
    std::string path;
    int calls = 0;          // reads and seeks
    int32_t lastSeek = -1;  // the offset of the latest seek
};

CountedFile *countedFile = nullptr;  // the one file the callbacks below serve

int32_t IFF_CALL CountedOpen(const void *name, int32_t flags, int32_t permission) {
    countedFile = static_cast<CountedFile *>(const_cast<void *>(name));
    return DefaultFileProcs().open(countedFile->path.c_str(), flags, permission);
}
int32_t IFF_CALL CountedClose(int32_t file) {
    return DefaultFileProcs().close(file);
}
int32_t IFF_CALL CountedRead(int32_t file, void *buffer, int32_t count) {
    countedFile->calls += 1;
    return DefaultFileProcs().read(file, buffer, count);
}
int32_t IFF_CALL CountedWrite(int32_t file, const void *buffer, int32_t count) {
    return DefaultFileProcs().write(file, buffer, count);
}
int32_t IFF_CALL CountedSeek(int32_t file, int32_t offset, int32_t origin) {
    countedFile->calls += 1;
    countedFile->lastSeek = offset;
    return static_cast<int32_t>(DefaultFileProcs().seek(file, offset, origin));
}

class CheckpointSeekFileTest : public RealFileTest {};

TEST_F(CheckpointSeekFileTest, SeeksBackAfterAReadOfTheRowsBeforeMakeNoCallbackOnAFile) {
    std::mt19937 random(kSeed + 3);
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        SCOPED_TRACE(testing::Message() << "seed " << kSeed + 3 << ", depth " << int(depth));
        RleImage image;
        do {
            image = MakeRleImage(random, depth, 300);
        } while (image.rows.size() < 40);
        const auto height = static_cast<int32_t>(image.rows.size());
        CountedFile file{{&CountedOpen, &CountedClose, &CountedRead, &CountedWrite, &CountedSeek},
                         Path("image.tga")};
        WriteWhole(file.path, image.file);
        IFFImageInfo info{};
        const int32_t handle = IFFOpen(&file, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
        const int32_t lineBytes = LineBytesOf(handle);
        int64_t windowFrom = INT64_MAX;  // where the latest seek back went
        int silentLines = 0;
        for (int32_t line = height - 1; line >= 0; --line) {
            const int callsBefore = file.calls;
            ASSERT_EQ(IFFSeek(handle, line), IFF_OK);
            const bool seekedBack = file.calls > callsBefore;
            Lines got = GetLines(handle, 1, lineBytes);
            ASSERT_EQ(got.status, IFF_OK) << "line " << line;
            ASSERT_EQ(got.bytes, image.rows[line]) << "line " << line;
            if (line < height - 1 && image.RowStart(line) >= windowFrom) {
                EXPECT_EQ(file.calls, callsBefore) << "line " << line << " came with a later row's bytes";
            }
            silentLines += file.calls == callsBefore ? 1 : 0;
            if (seekedBack) {
                windowFrom = file.lastSeek;
            }
        }
        EXPECT_GT(silentLines, height / 4) << "most seeks back find their row buffered";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(CheckpointSeekTest, RowsSkippedForwardAreDecodedOnceAndTheirCheckpointsKept) {
    std::mt19937 random(kSeed + 1);
    for (uint8_t depth : {uint8_t{8}, uint8_t{24}}) {
        SCOPED_TRACE(testing::Message() << "depth " << int(depth));
        RleImage image;
        do {
            image = MakeRleImage(random, depth, 40);
        } while (image.rows.size() < 30);
        const auto height = static_cast<int32_t>(image.rows.size());
        Reader reader(image.file);
        const int32_t half = height / 2;

        // Far ahead over rows never decoded: no callback, every byte up to
        // the row read once.
        const int seeksAtOpen = reader.file.CountOf(Callback::Seek);
        EXPECT_TRUE(reader.SeekTo(half).empty());
        ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[half]);
        EXPECT_EQ(reader.file.CountOf(Callback::Seek), seeksAtOpen);
        EXPECT_EQ(Probe(reader.handle).checkpointRows, half + 2);
        int64_t bytesRead = 0;
        for (const FileCall &call : reader.file.CallsOf(Callback::Read)) {
            bytesRead += call.result;
        }
        EXPECT_LE(bytesRead, static_cast<int64_t>(reader.file.bytes.size())) << "nothing read twice";

        // Back to the start, then far ahead again: resumed at the last row
        // decoded, and only the rows behind it decoded. A resume seeks to
        // the row, or finds its bytes buffered and makes no callback.
        ASSERT_LE(reader.SeekTo(1).size(), 1u);
        const int32_t target = height - 1;
        const std::vector<FileCall> ahead = reader.SeekTo(target);
        ASSERT_LE(ahead.size(), 1u);
        if (!ahead.empty()) {
            EXPECT_EQ(ahead[0].first, image.RowStart(half + 1)) << "nothing before the row read going ahead";
        }
        EXPECT_EQ(Probe(reader.handle).currentLine, half + 1);
        EXPECT_EQ(Probe(reader.handle).pendingSkip, target - half - 1);
        ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[target]);
        EXPECT_EQ(Probe(reader.handle).checkpointRows, height);

        // Every row is known now; each hop starts with a seek back. Short hops
        // ahead decode from the packets at
        // hand, longer ones resume at the row.
        const struct {
            int32_t from;
            int32_t hop;
            bool resumes;
        } hops[] = {{3, 0, false}, {3, 1, false}, {3, 4, false}, {3, 5, true}, {5, 17, true}};
        for (const auto &h : hops) {
            SCOPED_TRACE(testing::Message() << "from " << h.from << " by " << h.hop);
            ASSERT_LE(reader.SeekTo(h.from).size(), 1u);
            const std::vector<FileCall> seeks = reader.SeekTo(h.from + h.hop);
            ASSERT_LE(seeks.size(), h.resumes ? 1u : 0u);
            if (!seeks.empty()) {
                EXPECT_EQ(seeks[0].first, image.RowStart(h.from + h.hop));
            }
            EXPECT_EQ(Probe(reader.handle).currentLine, h.resumes ? h.from + h.hop : h.from);
            EXPECT_EQ(Probe(reader.handle).pendingSkip, h.resumes ? 0 : h.hop);
            ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[h.from + h.hop]);
        }
    }
}

TEST_F(CheckpointSeekTest, RowsSkippedFromAnyPointOfAPacketLeaveTheRowAfterThemRight) {
    // Rows passed over are walked without being decoded; narrow images put
    // a row's start anywhere inside packets and carries wider than a row.
    std::mt19937 random(kSeed + 2);
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        for (int index = 0; index < 20; ++index) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << kSeed + 2 << ", depth " << int(depth) << ", case " << index);
            const RleImage image = MakeRleImage(random, depth, index % 2 == 0 ? 3 : 60);
            const auto height = static_cast<int32_t>(image.rows.size());
            Reader reader(image.file);
            int32_t line = 0;
            while (line < height) {
                ASSERT_EQ(GetLines(reader.handle, 1, reader.lineBytes).bytes, image.rows[line]) << line;
                line += 1 + RandomIn(random, 0, 6);
                if (line < height) {
                    ASSERT_EQ(IFFSeek(reader.handle, line), IFF_OK);
                }
            }
        }
    }
}

TEST_F(CheckpointSeekTest, ARowResumedInsideAPacketIsDecodedAgainAfterAFailedRead) {
    // Width 2 at 8 bits: a run of 7 pixels covers rows 0 to 2 and a raw
    // packet of 5 rows 3 to 5, so rows 1, 2, 4 and 5 start inside a packet.
    const Bytes packets = {0x86, 0x11, 0x04, 1, 2, 3, 4, 5, 0x83, 0x22};
    TgaSpec spec;
    spec.imageType = 11;
    spec.pixelDepth = 8;
    spec.width = 2;
    spec.height = 7;
    spec.pixels = packets;
    const Rows rows = ReadAllLines(BuildTga(spec));
    ASSERT_EQ(rows,
              (Rows{{0x11, 0x11}, {0x11, 0x11}, {0x11, 0x11}, {0x11, 1}, {2, 3}, {4, 5}, {0x22, 0x22}}));
    const struct {
        const char *name;
        FaultKind kind;
        int32_t value;
        bool fails;
    } cases[] = {
        {"the read fails", FaultKind::Fail, 0, true},
        {"the read finds nothing", FaultKind::FixedResult, 0, true},
        {"the read comes short", FaultKind::Short, 1, false},
    };
    for (const auto &c : cases) {
        for (int32_t line : {1, 2, 4, 5}) {
            SCOPED_TRACE(testing::Message() << c.name << ", line " << line);
            MemoryFile file(BuildTga(spec));
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            ASSERT_EQ(GetLines(handle, 7, 2).status, IFF_OK);
            ASSERT_EQ(IFFSeek(handle, line), IFF_OK);
            EXPECT_GT(Probe(handle).pixelsTaken, 0);
            file.faults = {{Callback::Read, file.CountOf(Callback::Read) + 1, c.kind, c.value}};
            Lines first = GetLines(handle, 1, 2);
            if (c.fails) {
                EXPECT_EQ(first.status, IFF_ERR_READ);
                EXPECT_EQ(first.bytes, Bytes(2, kPoison));
                EXPECT_EQ(Probe(handle).currentLine, line);
                first = GetLines(handle, 1, 2);
            }
            EXPECT_EQ(first.status, IFF_OK);
            EXPECT_EQ(first.bytes, rows[line]);
            for (int32_t row = line + 1; row < 7; ++row) {
                EXPECT_EQ(GetLines(handle, 1, 2).bytes, rows[row]) << "row " << row;
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
