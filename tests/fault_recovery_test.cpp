// Single faults that once turned into wrong data with status 0: each row is
// read or written at its own offset whatever a failed call or a colour-map
// request did to the file, and a failed request can be retried.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class FaultRecoveryTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// Grey 10 x 4, each byte row x 16 + column; uncompressed or as one raw
// packet a row.
Bytes GreyRows(bool compressed) {
    TgaSpec spec;
    spec.imageType = compressed ? 11 : 3;
    spec.pixelDepth = 8;
    spec.width = 10;
    spec.height = 4;
    for (uint8_t row = 0; row < 4; ++row) {
        Bytes pixels(10);
        std::iota(pixels.begin(), pixels.end(), static_cast<uint8_t>(row * 16));
        if (compressed) {
            AppendRawPacket(spec.pixels, 10, pixels.data(), 1);
        } else {
            spec.pixels.insert(spec.pixels.end(), pixels.begin(), pixels.end());
        }
    }
    return BuildTga(spec);
}

Bytes Row(uint8_t row) {
    Bytes pixels(10);
    std::iota(pixels.begin(), pixels.end(), static_cast<uint8_t>(row * 16));
    return pixels;
}

TEST_F(FaultRecoveryTest, ARowCutAndCompletedLaterIsReadWhole) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "run-length" : "uncompressed");
        const Bytes whole = GreyRows(compressed);
        const size_t rowBytes = compressed ? 11 : 10;
        MemoryFile file(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(18 + 2 * rowBytes + 4)));
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(GetLines(handle, 2, 10).status, IFF_OK);
        EXPECT_EQ(GetLines(handle, 1, 10).status, IFF_ERR_READ);
        file.bytes = whole;  // the rest of the file arrives
        for (uint8_t row = 2; row < 4; ++row) {
            Lines line = GetLines(handle, 1, 10);
            EXPECT_EQ(line.status, IFF_OK);
            EXPECT_EQ(line.bytes, Row(row)) << int(row);
        }
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FaultRecoveryTest, AFailedReadOrPaletteRequestLeavesEveryRowInPlace) {
    struct Case {
        const char *name;
        Fault fault;
        bool palette;  // a palette request after row 0
    };
    // A mapped image: read 1 the header, 2 row 0 (run-length: every row),
    // then the palette request's read or row 1; seek 1 the skip past the
    // map, 2 the palette request's, 3 the return to the rows.
    const Case cases[] = {
        {"a short read of row 1", {Callback::Read, 3, FaultKind::Short, 5}, false},
        {"a short read in the middle of the file", {Callback::Read, 3, FaultKind::Short, 3}, false},
        {"a failed read of row 1", {Callback::Read, 3}, false},
        {"a failed seek after the palette", {Callback::Seek, 3}, true},
        {"a failed seek to the palette", {Callback::Seek, 2}, true},
    };
    for (bool compressed : {false, true}) {
        TgaSpec spec;
        spec.imageType = compressed ? 9 : 1;
        spec.pixelDepth = 8;
        spec.width = 10;
        spec.height = 4;
        spec.colorMapType = 1;
        spec.mapLength = 4;
        spec.mapEntryBits = 24;
        spec.map = Bytes(12, 0x33);
        for (uint8_t row = 0; row < 4; ++row) {
            const Bytes pixels = Row(row);
            if (compressed) {
                AppendRawPacket(spec.pixels, 10, pixels.data(), 1);
            } else {
                spec.pixels.insert(spec.pixels.end(), pixels.begin(), pixels.end());
            }
        }
        const Bytes image = BuildTga(spec);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (compressed ? "run-length, " : "uncompressed, ") << c.name);
            if (compressed && c.fault.callback == Callback::Read) {
                continue;  // one refill holds every row
            }
            MemoryFile file(image);
            file.faults = {c.fault};
            const int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            ASSERT_EQ(GetLines(handle, 1, 10).bytes, Row(0));
            if (c.palette) {
                Bytes palette(768);
                EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()),
                          c.fault.nth == 2 ? IFF_ERR_SEEK : IFF_OK);
            }
            // The failed row is asked for again: exactly that row, or an error.
            int32_t failures = 0;
            for (uint8_t row = 1; row < 4;) {
                Lines line = GetLines(handle, 1, 10);
                if (line.status != IFF_OK) {
                    ASSERT_LT(++failures, 2) << "a single fault fails one request";
                    continue;
                }
                EXPECT_EQ(line.bytes, Row(row)) << int(row);
                row += 1;
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

// A read callback that moves the file and then fails, or that claims more
// than it was asked for, under a refill of a run-length image whose rows
// take several refills: whatever the failed refill left in the file, every
// line delivered with status 0 is the line itself, and each line arrives at
// the latest when asked for again.
TEST_F(FaultRecoveryTest, AFailedRunLengthRefillDeliversNoWrongLine) {
    TgaSpec spec;
    spec.imageType = 11;
    spec.pixelDepth = 8;
    spec.width = 16;
    spec.height = 64;
    std::mt19937 random(7);
    const Bytes pixels = RandomPixels(size_t{16} * 64, 1, random);
    spec.pixels = EncodeRandomPackets(pixels, 1, 16, random).packets;
    const Bytes image = BuildTga(spec);
    const auto expected = ReadAllLines(image);
    ASSERT_EQ(expected.size(), 64u);
    MemoryFile counting(image);
    const int32_t handle = OpenForReading(counting);
    ASSERT_GT(handle, 0);
    for (int32_t row = 0; row < 64; ++row) {
        ASSERT_EQ(GetLines(handle, 1, 16).status, IFF_OK);
    }
    ASSERT_EQ(IFFClose(handle), IFF_OK);
    const int reads = counting.CountOf(Callback::Read);
    ASSERT_GT(reads, 4) << "the rows take several refills";

    for (FaultKind kind : {FaultKind::MoveThenFail, FaultKind::Overstate}) {
        // Read 1 is the header; the others are refills.
        for (int nth = 2; nth <= reads; ++nth) {
            SCOPED_TRACE(testing::Message() << (kind == FaultKind::Overstate ? "claims more" : "moves, fails")
                                            << " at read " << nth);
            MemoryFile file(image);
            file.faults = {{Callback::Read, nth, kind}};
            const int32_t faulted = OpenForReading(file);
            ASSERT_GT(faulted, 0);
            int32_t failures = 0;
            for (int32_t row = 0; row < 64;) {
                const Lines line = GetLines(faulted, 1, 16);
                if (line.status != IFF_OK) {
                    EXPECT_EQ(line.status, IFF_ERR_READ);
                    ASSERT_LT(++failures, 2) << "a single fault fails one request";
                    continue;
                }
                ASSERT_EQ(line.bytes, expected[static_cast<size_t>(row)]) << "line " << row;
                row += 1;
            }
            EXPECT_EQ(IFFClose(faulted), IFF_OK);
        }
    }
}

// A colour-mapped 8 x 3 image written with its map first; each row i holds i.
Bytes MappedFile(int32_t compression, const std::vector<Fault> &faults, bool retry, int32_t *mapStatus) {
    MemoryFile file;
    file.faults = faults;
    const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, compression, 8, 3));
    EXPECT_GT(handle, 0);
    Bytes palette(768);
    std::iota(palette.begin(), palette.end(), uint8_t{0});
    *mapStatus = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
    if (*mapStatus != IFF_OK && retry) {
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
    }
    for (uint8_t row = 0; row < 3; ++row) {
        const Bytes line(8, row);
        EXPECT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
    }
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    return file.bytes;
}

TEST_F(FaultRecoveryTest, AFailedColourMapWriteKeepsTheLinesBehindTheMap) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        SCOPED_TRACE(compression);
        int32_t status = IFF_OK;
        const Bytes clean = MappedFile(compression, {}, false, &status);
        ASSERT_EQ(status, IFF_OK);
        ASSERT_EQ(clean.size(), compression == IFF_COMPRESS_NONE ? 810u : 786u + 6u);
        // Write 1 is the header, 2 the blank map, 3 the host's map; the
        // request's seek to the map is seek 1.
        struct Case {
            const char *name;
            Fault fault;
            bool retry;
        };
        const Case cases[] = {
            {"map write short, retried", {Callback::Write, 3, FaultKind::Short, 100}, true},
            {"map write fails, retried", {Callback::Write, 3}, true},
            {"seek to the map fails, retried", {Callback::Seek, 1}, true},
            {"map write short, not retried", {Callback::Write, 3, FaultKind::Short, 100}, false},
            {"map write fails, not retried", {Callback::Write, 3}, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const Bytes bytes = MappedFile(compression, {c.fault}, c.retry, &status);
            EXPECT_EQ(status, c.fault.callback == Callback::Seek ? IFF_ERR_SEEK : IFF_ERR_WRITE);
            ASSERT_EQ(bytes.size(), clean.size());
            // The lines stand behind the map, whatever became of it.
            EXPECT_EQ(Bytes(bytes.begin() + 786, bytes.end()), Bytes(clean.begin() + 786, clean.end()));
            if (c.retry) {
                EXPECT_EQ(bytes, clean);
            }
        }
    }
}

TEST_F(FaultRecoveryTest, AFailedLineWriteRetriedGivesTheCleanFile) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        for (const Fault &fault :
             {Fault{Callback::Write, 3, FaultKind::Short, 3}, Fault{Callback::Write, 3}}) {
            SCOPED_TRACE(testing::Message()
                         << "compression " << compression << ", fault value " << fault.value);
            const std::vector<Bytes> lines = {Hex("01 02 03 04 05 06 07 08"), Hex("09 09 09 09 0A 0B 0C 0D"),
                                              Hex("0E 0E 0E 0E 0E 0E 0E 0F")};
            MemoryFile cleanFile;
            MemoryFile file;
            file.faults = {fault};  // write 1 the header, 2 row 0, 3 row 1
            for (MemoryFile *target : {&cleanFile, &file}) {
                const int32_t handle =
                    OpenForWriting(*target, WriteInfo(IFF_COLOR_GRAY, 8, compression, 8, 3));
                ASSERT_GT(handle, 0);
                EXPECT_EQ(IFFPutLine(handle, 1, lines[0].data()), IFF_OK);
                if (target == &file) {
                    EXPECT_EQ(IFFPutLine(handle, 1, lines[1].data()), IFF_ERR_WRITE);
                    EXPECT_EQ(Probe(handle).currentLine, 1) << "the failed row is not counted";
                }
                EXPECT_EQ(IFFPutLine(handle, 1, lines[1].data()), IFF_OK);
                EXPECT_EQ(IFFPutLine(handle, 1, lines[2].data()), IFF_OK);
                EXPECT_EQ(IFFClose(handle), IFF_OK);
            }
            EXPECT_EQ(file.bytes, cleanFile.bytes);
            const auto rows = ReadAllLines(file.bytes);
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(rows[1], lines[1]);
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
