// Files beyond 2 and 4 GiB: the largest 32-bit image as a sparse file on
// disk, read through the default callbacks and host tables of both widths
// and written there too, and a run-length image of 4.3 GB that no disk
// holds, whose bytes a table computes from their offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/default_file_procs.h"
#include "plugin_test.h"
#include "real_file_test.h"
#include "row_index_bytes.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kTwoGiB = int64_t{1} << 31;
constexpr int64_t kHeaderBytes = 18;
constexpr int32_t kPixelBytes = 4;
constexpr int32_t kSide = 65535;
constexpr int64_t kRowBytes = int64_t{kSide} * kPixelBytes;

// Pixel x of row `row` in the file's blue, green, red, alpha order: the row
// number in blue and green, x in red and alpha, so that a row read from any
// other offset shows.
void PutStoredPixel(uint8_t *at, int32_t row, int32_t x) {
    at[0] = static_cast<uint8_t>(row & 0xFF);
    at[1] = static_cast<uint8_t>(row >> 8);
    at[2] = static_cast<uint8_t>(x & 0xFF);
    at[3] = static_cast<uint8_t>(x >> 8);
}

// The same pixel on the host's line: red, green, blue, alpha.
void PutHostPixel(uint8_t *at, int32_t row, int32_t x) {
    at[0] = static_cast<uint8_t>(x & 0xFF);
    at[1] = static_cast<uint8_t>(row >> 8);
    at[2] = static_cast<uint8_t>(row & 0xFF);
    at[3] = static_cast<uint8_t>(x >> 8);
}

Bytes StoredRow(int32_t row) {
    Bytes bytes(static_cast<size_t>(kRowBytes));
    for (int32_t x = 0; x < kSide; ++x) {
        PutStoredPixel(bytes.data() + static_cast<size_t>(x) * kPixelBytes, row, x);
    }
    return bytes;
}

Bytes HostLine(int32_t row) {
    Bytes bytes(static_cast<size_t>(kRowBytes));
    for (int32_t x = 0; x < kSide; ++x) {
        PutHostPixel(bytes.data() + static_cast<size_t>(x) * kPixelBytes, row, x);
    }
    return bytes;
}

// Reads the next line and tells whether it is the host line of `row`.
testing::AssertionResult NextLineIs(int32_t handle, int32_t row) {
    Bytes line(static_cast<size_t>(kRowBytes));
    if (const int32_t status = IFFGetLine(handle, 1, line.data()); status != IFF_OK) {
        return testing::AssertionFailure() << "row " << row << ": status " << status;
    }
    if (line != HostLine(row)) {
        return testing::AssertionFailure()
               << "row " << row << " came from elsewhere: it holds row " << (line[2] | (line[1] << 8));
    }
    return testing::AssertionSuccess();
}

// ---- The largest 32-bit image, 17 GB, as a sparse file --------------------

constexpr int64_t kSparseBytes = kHeaderBytes + int64_t{kSide} * kRowBytes;

[[nodiscard]] int64_t RowOffset(int32_t row) {
    return kHeaderBytes + int64_t{row} * kRowBytes;
}

// The first row, the row across every 2 GiB boundary and the one after it,
// the last two: the rows the file holds and the tests read.
std::vector<int32_t> RowsAroundBoundaries() {
    std::vector<int32_t> rows = {0};
    for (int64_t boundary = kTwoGiB; boundary < kSparseBytes; boundary += kTwoGiB) {
        const auto across = static_cast<int32_t>((boundary - kHeaderBytes) / kRowBytes);
        rows.push_back(across);
        rows.push_back(across + 1);
    }
    rows.push_back(kSide - 2);
    rows.push_back(kSide - 1);
    return rows;
}

TgaSpec SparseSpec() {
    TgaSpec spec;
    spec.imageType = 2;
    spec.pixelDepth = 32;
    spec.width = kSide;
    spec.height = kSide;
    spec.descriptor = 0x28;  // 8 alpha bits, top row first
    return spec;
}

IFFImageInfo SparseInfo() {
    return IFFImageInfo{0, kSide, kSide, IFF_COLOR_RGBA, 8, IFF_COMPRESS_NONE, 0};
}

// A host table over the file on disk, by the default callbacks, that
// notes the seeks it is given.
struct HostSeeks {
    int calls = 0;
    int64_t farthest = -1;
};
HostSeeks hostSeeks;
std::string hostPath;

int32_t IFF_CALL HostOpen(const void * /*table*/, int32_t flags, int32_t permission) {
    return DefaultFileProcs().open(hostPath.c_str(), flags, permission);
}
int32_t IFF_CALL HostClose(int32_t file) {
    return DefaultFileProcs().close(file);
}
int32_t IFF_CALL HostRead(int32_t file, void *buffer, int32_t count) {
    return DefaultFileProcs().read(file, buffer, count);
}
int32_t IFF_CALL HostWrite(int32_t file, const void *buffer, int32_t count) {
    return DefaultFileProcs().write(file, buffer, count);
}
int64_t IFF_CALL HostSeek64(int32_t file, int64_t offset, int32_t origin) {
    hostSeeks.calls += 1;
    hostSeeks.farthest = std::max(hostSeeks.farthest, offset);
    return DefaultFileProcs().seek(file, offset, origin);
}
int32_t IFF_CALL HostSeek32(int32_t file, int32_t offset, int32_t origin) {
    hostSeeks.calls += 1;
    hostSeeks.farthest = std::max(hostSeeks.farthest, int64_t{offset});
    const int64_t reached = DefaultFileProcs().seek(file, offset, origin);
    return reached > INT32_MAX ? -1 : static_cast<int32_t>(reached);
}

const IFFFileProcs64 kHostTable64 = {HostOpen, HostClose, HostRead, HostWrite, HostSeek64};
const IFFFileProcs kHostTable32 = {HostOpen, HostClose, HostRead, HostWrite, HostSeek32};

class LargeFileTest : public RealFileTest {
protected:
    void SetUp() override {
        RealFileTest::SetUp();
        path_ = Path("large.tga");
        hostPath = path_;
        hostSeeks = HostSeeks{};
    }

    // The header, a hole of the image's size, and the rows the tests read.
    void MakeSparseImage() {
        static_assert(sizeof(std::streamoff) == sizeof(int64_t), "file positions beyond 32 bits");
        WriteWhole(path_, BuildTga(SparseSpec()));
        std::filesystem::resize_file(path_, static_cast<uintmax_t>(kSparseBytes));
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        for (int32_t row : RowsAroundBoundaries()) {
            const Bytes bytes = StoredRow(row);
            file.seekp(RowOffset(row));
            file.write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        file.close();
        ASSERT_FALSE(file.fail()) << "a sparse file of " << kSparseBytes << " bytes";
        ASSERT_EQ(std::filesystem::file_size(path_), static_cast<uintmax_t>(kSparseBytes));
    }

    std::string path_;
};

TEST_F(LargeFileTest, RowsPastEvery2GiBBoundaryReadBackwardsThroughTheDefaultsAndA64BitTable) {
    MakeSparseImage();
    const struct {
        const char *name;
        const void *file;
        int32_t mode;
    } openings[] = {{"default callbacks", path_.c_str(), IFF_OPEN_READ},
                    {"64-bit host table", &kHostTable64, IFF_OPEN_READ | IFF_OPEN_PROCS64}};
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.name);
        hostSeeks = HostSeeks{};
        IFFImageInfo info{};
        const int32_t handle = IFFOpen(opening.file, opening.mode, &info);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(info.width, kSide);
        EXPECT_EQ(info.height, kSide);
        EXPECT_EQ(info.colorType, IFF_COLOR_RGBA);
        std::vector<int32_t> rows = RowsAroundBoundaries();
        std::reverse(rows.begin(), rows.end());
        for (int32_t row : rows) {
            ASSERT_EQ(IFFSeek(handle, row), IFF_OK) << "row " << row;
            EXPECT_TRUE(NextLineIs(handle, row));
        }
        // The last two rows in one call, and nothing after them.
        ASSERT_EQ(IFFSeek(handle, kSide - 2), IFF_OK);
        Bytes lines(static_cast<size_t>(2 * kRowBytes));
        ASSERT_EQ(IFFGetLine(handle, 2, lines.data()), IFF_OK);
        EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + kRowBytes, HostLine(kSide - 2).begin()));
        EXPECT_TRUE(std::equal(lines.begin() + kRowBytes, lines.end(), HostLine(kSide - 1).begin()));
        EXPECT_EQ(IFFGetLine(handle, 1, lines.data()), IFF_ERR_READ);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        if (opening.mode != IFF_OPEN_READ) {
            EXPECT_EQ(hostSeeks.farthest, RowOffset(kSide - 1)) << "the last row's offset, whole";
        }
    }
}

TEST_F(LargeFileTest, A32BitTableRefusesOffsetsBeyond2GiBChangingNothingAndReadsOnPastThem) {
    MakeSparseImage();
    IFFImageInfo info{};
    const int32_t handle = IFFOpen(&kHostTable32, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
    ASSERT_GT(handle, 0);
    const std::vector<int32_t> rows = RowsAroundBoundaries();
    ASSERT_EQ(IFFSeek(handle, rows[1]), IFF_OK) << "the row across 2 GiB starts before it";
    const int seeksBefore = hostSeeks.calls;
    for (int32_t row : rows) {
        if (RowOffset(row) > INT32_MAX) {
            EXPECT_EQ(IFFSeek(handle, row), IFF_ERR_SEEK) << "row " << row;
        }
    }
    EXPECT_EQ(hostSeeks.calls, seeksBefore) << "the callback is never given an offset it cannot hold";
    // The handle stands where it stood: in order, across the boundary.
    EXPECT_TRUE(NextLineIs(handle, rows[1]));
    EXPECT_TRUE(NextLineIs(handle, rows[2]));
    EXPECT_LE(hostSeeks.farthest, INT32_MAX);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// A colour-mapped image of 2.15 GB whose rows 32768 to 32779 are stored, more
// than the reader fetches ahead: row 32768 starts below 2 GiB, the others
// past it. Pixel x of row r is the index (r + x) mod 256.
constexpr int32_t kMappedHeight = 32800;
constexpr int64_t kMappedDataOffset = kHeaderBytes + 256 * 3;
constexpr int32_t kMappedFirstStored = 32768;
constexpr int32_t kMappedStored = 12;

// The rows of the hole read as zeros.
Bytes MappedRow(int32_t row) {
    Bytes bytes(kSide);
    const bool stored = row >= kMappedFirstStored && row < kMappedFirstStored + kMappedStored;
    for (int32_t x = 0; stored && x < kSide; ++x) {
        bytes[static_cast<size_t>(x)] = static_cast<uint8_t>((row + x) & 0xFF);
    }
    return bytes;
}

TEST_F(LargeFileTest, AfterAPaletteRequestPast2GiBOnlyA64BitTableReturnsToTheNextRow) {
    static_assert(kMappedDataOffset + int64_t{kMappedFirstStored} * kSide <= INT32_MAX);
    static_assert(kMappedDataOffset + int64_t{kMappedFirstStored + 1} * kSide > INT32_MAX);
    TgaSpec spec;
    spec.imageType = 1;
    spec.pixelDepth = 8;
    spec.width = kSide;
    spec.height = kMappedHeight;
    spec.descriptor = 0x20;
    spec.colorMapType = 1;
    spec.mapLength = 256;
    spec.mapEntryBits = 24;
    for (int entry = 0; entry < 256; ++entry) {
        spec.map.insert(spec.map.end(),
                        {static_cast<uint8_t>(entry), 0x40, static_cast<uint8_t>(255 - entry)});
    }
    WriteWhole(path_, BuildTga(spec));
    std::filesystem::resize_file(path_,
                                 static_cast<uintmax_t>(kMappedDataOffset + int64_t{kMappedHeight} * kSide));
    {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(kMappedDataOffset + int64_t{kMappedFirstStored} * kSide);
        for (int32_t row = kMappedFirstStored; row < kMappedFirstStored + kMappedStored; ++row) {
            const Bytes bytes = MappedRow(row);
            file.write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(file.good());
    }
    const struct {
        const char *name;
        const void *table;
        int32_t flag;
        bool refusesBeyond2GiB;
    } tables[] = {{"32-bit table", &kHostTable32, IFF_OPEN_PROCS, true},
                  {"64-bit table", &kHostTable64, IFF_OPEN_PROCS64, false}};
    for (const auto &table : tables) {
        SCOPED_TRACE(table.name);
        hostSeeks = HostSeeks{};
        IFFImageInfo info{};
        const int32_t handle = IFFOpen(table.table, IFF_OPEN_READ | table.flag, &info);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(info.colorType, IFF_COLOR_PALETTE);
        // In order from below 2 GiB to past it: no seek is needed.
        ASSERT_EQ(IFFSeek(handle, kMappedFirstStored), IFF_OK);
        Bytes line(kSide);
        for (int32_t row = kMappedFirstStored; row < kMappedFirstStored + 2; ++row) {
            ASSERT_EQ(IFFGetLine(handle, 1, line.data()), IFF_OK);
            EXPECT_TRUE(line == MappedRow(row)) << "row " << row;
        }
        uint8_t palette[768] = {};
        ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette), IFF_OK);
        EXPECT_EQ(palette[3 * 200], 255 - 200) << "red from the file's third byte";
        // The rows read ahead before the request still come; the first one
        // to be read again lies past 2 GiB, where a 32-bit table cannot
        // return: the line fails as a failed seek to it does, and the
        // host's line stays as it was.
        int32_t failedAt = -1;
        for (int32_t row = kMappedFirstStored + 2; row < kMappedFirstStored + kMappedStored && failedAt < 0;
             ++row) {
            std::fill(line.begin(), line.end(), uint8_t{0xA5});
            const int32_t status = IFFGetLine(handle, 1, line.data());
            if (status != IFF_OK) {
                EXPECT_EQ(status, IFF_ERR_READ) << "row " << row;
                EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](uint8_t byte) { return byte == 0xA5; }));
                failedAt = row;
            } else {
                EXPECT_TRUE(line == MappedRow(row)) << "row " << row;
            }
        }
        EXPECT_EQ(failedAt >= 0, table.refusesBeyond2GiB) << "first failed row " << failedAt;
        EXPECT_LE(hostSeeks.farthest, table.refusesBeyond2GiB ? int64_t{INT32_MAX} : INT64_MAX);
        // A row the table reaches serves again, and reading goes on past 2 GiB from there.
        ASSERT_EQ(IFFSeek(handle, kMappedFirstStored), IFF_OK);
        for (int32_t row = kMappedFirstStored; row < kMappedFirstStored + kMappedStored; ++row) {
            ASSERT_EQ(IFFGetLine(handle, 1, line.data()), IFF_OK);
            EXPECT_TRUE(line == MappedRow(row)) << "row " << row;
        }
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(LargeFileTest, RowsWrittenPastEvery2GiBBoundaryLandAtTheirOffsets) {
    IFFImageInfo info = SparseInfo();
    const int32_t handle = IFFOpen(path_.c_str(), IFF_OPEN_WRITE, &info);
    ASSERT_GT(handle, 0);
    std::vector<int32_t> rows = RowsAroundBoundaries();
    std::reverse(rows.begin(), rows.end());
    for (int32_t row : rows) {
        ASSERT_EQ(IFFSeek(handle, row), IFF_OK) << "row " << row;
        ASSERT_EQ(IFFPutLine(handle, 1, HostLine(row).data()), IFF_OK) << "row " << row;
    }
    ASSERT_EQ(IFFClose(handle), IFF_OK);
    EXPECT_EQ(std::filesystem::file_size(path_), static_cast<uintmax_t>(kSparseBytes));
    std::ifstream file(path_, std::ios::binary);
    for (int32_t row : rows) {
        Bytes stored(static_cast<size_t>(kRowBytes));
        file.seekg(RowOffset(row));
        file.read(reinterpret_cast<char *>(stored.data()), static_cast<std::streamsize>(stored.size()));
        ASSERT_TRUE(file.good()) << "row " << row;
        EXPECT_TRUE(stored == StoredRow(row)) << "row " << row;
    }
}

// ---- A run-length image of 4.3 GB computed from its offsets ---------------

// 65535 x 16400 pixels. Every row is 262144 bytes: a run of 128 pixels
// whose value carries the row number, then raw packets that are the same in
// every row (pixels 128 to 65534: 510 of 128 pixels, one of 127). Row 8192
// starts just past 2 GiB, row 16384 just past 4 GiB. A seek ahead walks the
// packets before it, so the image is no longer than needed to pass 4 GiB.
constexpr int32_t kRunRows = 16400;
constexpr int32_t kRunPixels = 128;
constexpr int64_t kRunRowBytes = 262144;
constexpr int64_t kRunFileBytes = kHeaderBytes + int64_t{kRunRows} * kRunRowBytes;

[[nodiscard]] int64_t RunRowOffset(int32_t row) {
    return kHeaderBytes + int64_t{row} * kRunRowBytes;
}

// The packets of a row, with the run's value (bytes 1 to 4) left for the row.
const Bytes &RunRowTemplate() {
    static const Bytes packets = [] {
        Bytes bytes = {static_cast<uint8_t>(0x80 | (kRunPixels - 1)), 0, 0, 0, 0};
        Bytes raw(static_cast<size_t>(kSide - kRunPixels) * kPixelBytes);
        for (int32_t x = kRunPixels; x < kSide; ++x) {
            PutStoredPixel(raw.data() + static_cast<size_t>(x - kRunPixels) * kPixelBytes, 0, x);
        }
        const Bytes rawPackets = RawPackets(raw, kPixelBytes);
        bytes.insert(bytes.end(), rawPackets.begin(), rawPackets.end());
        return bytes;
    }();
    return packets;
}

// The host line of row `row`: the run's value, pixel 0 of the row, 128
// times, then the raw pixels.
Bytes RunHostLine(int32_t row) {
    Bytes line(static_cast<size_t>(kRowBytes));
    for (int32_t x = 0; x < kSide; ++x) {
        PutHostPixel(line.data() + static_cast<size_t>(x) * kPixelBytes, x < kRunPixels ? row : 0,
                     x < kRunPixels ? 0 : x);
    }
    return line;
}

// The file's bytes from `offset` on.
void ComputeRunBytes(int64_t offset, uint8_t *into, int64_t count) {
    static const Bytes header = [] {
        TgaSpec spec = SparseSpec();
        spec.imageType = 10;
        spec.height = kRunRows;
        return BuildTga(spec);
    }();
    const Bytes &packets = RunRowTemplate();
    while (count > 0) {
        if (offset < kHeaderBytes) {
            const int64_t piece = std::min(count, kHeaderBytes - offset);
            std::memcpy(into, header.data() + offset, static_cast<size_t>(piece));
            offset += piece;
            into += piece;
            count -= piece;
            continue;
        }
        const auto row = static_cast<int32_t>((offset - kHeaderBytes) / kRunRowBytes);
        const int64_t at = (offset - kHeaderBytes) % kRunRowBytes;
        const int64_t piece = std::min(count, kRunRowBytes - at);
        std::memcpy(into, packets.data() + at, static_cast<size_t>(piece));
        uint8_t value[kPixelBytes];
        PutStoredPixel(value, row, 0);
        for (int64_t i = std::max<int64_t>(at, 1); i < std::min<int64_t>(at + piece, 1 + kPixelBytes); ++i) {
            into[i - at] = value[i - 1];
        }
        offset += piece;
        into += piece;
        count -= piece;
    }
}

// The one computed file the callbacks below serve: file number 0.
struct ComputedFile {
    int64_t position = 0;
    int seeks = 0;
    int64_t farthestSeek = -1;
};
ComputedFile computed;

int32_t IFF_CALL ComputedOpen(const void * /*table*/, int32_t /*flags*/, int32_t /*permission*/) {
    computed.position = 0;
    return 0;
}
int32_t IFF_CALL ComputedClose(int32_t /*file*/) {
    return 0;
}
int32_t IFF_CALL ComputedRead(int32_t /*file*/, void *buffer, int32_t count) {
    if (count < 0) {
        return -1;
    }
    const auto got = static_cast<int32_t>(std::clamp<int64_t>(kRunFileBytes - computed.position, 0, count));
    ComputeRunBytes(computed.position, static_cast<uint8_t *>(buffer), got);
    computed.position += got;
    return got;
}
int32_t IFF_CALL ComputedWrite(int32_t /*file*/, const void * /*buffer*/, int32_t /*count*/) {
    return -1;
}
int64_t IFF_CALL ComputedSeek64(int32_t /*file*/, int64_t offset, int32_t origin) {
    computed.seeks += 1;
    const int64_t position = (origin == IFF_SEEK_CUR ? computed.position : 0) + offset;
    computed.farthestSeek = std::max(computed.farthestSeek, position);
    if (position < 0) {
        return -1;
    }
    computed.position = position;
    return position;
}
int32_t IFF_CALL ComputedSeek32(int32_t file, int32_t offset, int32_t origin) {
    const int64_t reached = ComputedSeek64(file, offset, origin);
    return reached > INT32_MAX ? -1 : static_cast<int32_t>(reached);
}

class ComputedRunLengthTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        computed = ComputedFile{};
    }

    // Seeks to each row in turn, reads it and the `following` rows after it.
    static void ReadRowsBySeeks(int32_t handle, const std::vector<int32_t> &rows, int32_t following = 0) {
        Bytes line(static_cast<size_t>(kRowBytes));
        for (int32_t row : rows) {
            ASSERT_EQ(IFFSeek(handle, row), IFF_OK) << "row " << row;
            for (int32_t next = row; next <= row + following; ++next) {
                ASSERT_EQ(IFFGetLine(handle, 1, line.data()), IFF_OK) << "row " << next;
                EXPECT_TRUE(line == RunHostLine(next))
                    << "row " << next << " holds row " << (line[2] | (line[1] << 8));
            }
        }
    }
};

TEST_F(ComputedRunLengthTest, RowsPast4GiBReadBySeeksThroughA64BitTable) {
    const IFFFileProcs64 table = {ComputedOpen, ComputedClose, ComputedRead, ComputedWrite, ComputedSeek64};
    IFFImageInfo info{};
    const int32_t handle = IFFOpen(&table, IFF_OPEN_READ | IFF_OPEN_PROCS64, &info);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(info.height, kRunRows);
    EXPECT_EQ(info.compression, IFF_COMPRESS_RLE);
    // The last row by walking every packet before it, then rows on either
    // side of both boundaries from where earlier reads left their starts.
    ReadRowsBySeeks(handle, {kRunRows - 1, 8192, 16390, 16384, 8191, 0, 16399});
    ReadRowsBySeeks(handle, {16383, 8192}, 1);
    EXPECT_GT(computed.farthestSeek, int64_t{1} << 32) << "the callback was given offsets past 4 GiB";
    EXPECT_LT(computed.farthestSeek, RunRowOffset(kRunRows));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ComputedRunLengthTest, A32BitTableReadsRowsPast2GiBByWalkingFromTheLastRowItReaches) {
    const IFFFileProcs table = {ComputedOpen, ComputedClose, ComputedRead, ComputedWrite, ComputedSeek32};
    IFFImageInfo info{};
    const int32_t handle = IFFOpen(&table, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
    ASSERT_GT(handle, 0);
    ReadRowsBySeeks(handle, {8200, 8193, 8192});
    EXPECT_GT(computed.seeks, 0);
    EXPECT_LE(computed.farthestSeek, INT32_MAX) << "every seek within the table's reach";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// The row index of the computed image, made from its row offsets as a
// handle that read it forward would hand it out: every row starts with its
// run, so no row starts inside a packet.
Bytes ComputedRowIndex() {
    Bytes index(kIndexFixedBytes + size_t{kRunRows} * kIndexEntryBytes);
    const auto putWord = [&index](size_t at, uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            index[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    putWord(kIndexVersionAt, 1, 4);
    ComputeRunBytes(0, index.data() + kIndexHeaderAt, kHeaderBytes);
    putWord(kIndexDataOffsetAt, kHeaderBytes, 8);
    putWord(kIndexStepAt, 1, 4);
    putWord(kIndexEntryCountAt, kRunRows, 4);
    for (int32_t row = 0; row < kRunRows; ++row) {
        SetRowIndexEntry(index, static_cast<size_t>(row), static_cast<uint64_t>(RunRowOffset(row)) << 7);
    }
    ResealRowIndex(index);
    return index;
}

TEST_F(ComputedRunLengthTest, AnAdoptedIndexSeeksStraightToRowsPast4GiBAndA32BitTableKeepsItsReach) {
    Bytes index = ComputedRowIndex();
    const IFFFileProcs64 wide = {ComputedOpen, ComputedClose, ComputedRead, ComputedWrite, ComputedSeek64};
    const IFFFileProcs narrow = {ComputedOpen, ComputedClose, ComputedRead, ComputedWrite, ComputedSeek32};
    const struct {
        const char *name;
        const void *table;
        int32_t flag;
        int32_t rowsAdopted;  // those starting within the table's reach
    } cases[] = {{"64-bit table", &wide, IFF_OPEN_PROCS64, kRunRows},
                 {"32-bit table", &narrow, IFF_OPEN_PROCS, 8192}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        computed = ComputedFile{};
        IFFImageInfo info{};
        const int32_t handle = IFFOpen(c.table, IFF_OPEN_READ | c.flag, &info);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFControl(handle, IFFCTL_INDEX, static_cast<int32_t>(index.size()), 0, index.data()),
                  IFF_OK);
        int32_t size = 0;
        ASSERT_EQ(IFFControl(handle, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size), IFF_OK);
        EXPECT_EQ(size, static_cast<int32_t>(kIndexFixedBytes + size_t(c.rowsAdopted) * kIndexEntryBytes));
        // Each row adopted is one seek to its own offset away, however far.
        for (int32_t row : {c.rowsAdopted - 1, c.rowsAdopted / 2, 5}) {
            const int seeks = computed.seeks;
            ReadRowsBySeeks(handle, {row});
            EXPECT_EQ(computed.seeks, seeks + 1) << "row " << row;
            EXPECT_EQ(computed.farthestSeek, RunRowOffset(c.rowsAdopted - 1)) << "row " << row;
        }
        // Beyond them, rows are walked to from the last one adopted.
        ReadRowsBySeeks(handle, {std::min(c.rowsAdopted + 3, kRunRows - 1)});
        EXPECT_LE(computed.farthestSeek, c.flag == IFF_OPEN_PROCS ? int64_t{INT32_MAX} : kRunFileBytes);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ComputedRunLengthTest, ATableOf64BitSeeksNeedsEverySlot) {
    const IFFFileProcs64 full = {ComputedOpen, ComputedClose, ComputedRead, ComputedWrite, ComputedSeek64};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        IFFFileProcs64 partial = full;
        void **slots[] = {reinterpret_cast<void **>(&partial.open), reinterpret_cast<void **>(&partial.close),
                          reinterpret_cast<void **>(&partial.read), reinterpret_cast<void **>(&partial.write),
                          reinterpret_cast<void **>(&partial.seek)};
        *slots[slot] = nullptr;
        IFFImageInfo info{};
        EXPECT_EQ(IFFOpen(&partial, IFF_OPEN_READ | IFF_OPEN_PROCS64, &info), -IFF_ERR_PARAM);
    }
    EXPECT_EQ(computed.seeks, 0);
    EXPECT_EQ(AllocationsLeft(), 0);
}

}  // namespace
}  // namespace tgaiff::test
