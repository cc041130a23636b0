// The start of a file being written as the host shapes it: the image ID
// field, bottom-up rows and colour maps of their own length. Worked files
// byte by byte, each control on each kind of handle at each moment, the
// refusals that change nothing, and a start whose rewrite failed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin_test.h"
#include "read_support.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Opens images for writing on a MemoryFile, shapes their start through IFFControl and compares the
// bytes in the file, the header the handle reports and, in two tests, what reading the file back
// gives. The open writes an 18-byte header and, for a colour-mapped image, a blank map area of 768
// bytes; the controls for image ID, row order and map length then rewrite that start. The tests
// hold the plug-in to an order: ID and map length before the palette, row order still after it,
// and none of the three after the first line. Refusals are checked by unchanged bytes and callback
// counts.
class FileStartWriteTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// Asks the handle, not the file. Tests call it between two callback counts that must be equal, so
// they rely on this control making no file calls on a writing handle either.
Bytes HeaderOf(int32_t handle) {
    Bytes header(18, 0xEE);
    EXPECT_EQ(IFFControl(handle, IFFCTL_HEADER, 0, 0, header.data()), IFF_OK);
    return header;
}

int32_t Query(int32_t handle, int32_t code) {
    // -1 shows a success that stored nothing. A failure comes back as -100 - status, which lets a
    // test expect a refusal with the same comparison, as in -100 - IFF_ERR_PARAM.
    int16_t value = -1;
    const int32_t status = IFFControl(handle, code | IFFCTL_QUERY, 0, 0, &value);
    return status == IFF_OK ? value : -100 - status;
}

// On a writing handle the value argument carries the ID's length. An empty string passes length 0
// with a pointer that is not null. The cast is needed because the control's data pointer is not
// const.
int32_t SetImageId(int32_t handle, const std::string &id) {
    return IFFControl(handle, IFFCTL_IMAGEID, static_cast<int32_t>(id.size()), 0,
                      const_cast<char *>(id.data()));
}

Bytes Padded(Bytes bytes, size_t size) {
    // Only grows: a file longer than expected is left as it is and still fails the comparison.
    if (bytes.size() < size) {
        bytes.resize(size, 0);
    }
    return bytes;
}

// Red, green, blue as the first three host palette entries.
Bytes ThreeColours() {
    Bytes palette(768, 0);
    // Entries are red, green, blue triples: byte 0 is the red of entry 0, byte 4 the green of
    // entry 1, byte 8 the blue of entry 2. The file stores each triple the other way round, as 00
    // 00 FF, 00 FF 00 and FF 00 00.
    palette[0] = 0xFF;
    palette[4] = 0xFF;
    palette[8] = 0xFF;
    return palette;
}

// The host guide's worked example: a 2 x 2 colour-mapped image, bottom row
// first, ID "ab", a map of red, green and blue; the file's pixels are
// those of the host's lines in order, the bottom row first. (The standard
// packet rule ends a raw packet before a pixel equal to the next, and the
// pixel after a row's last counts as zero: hence 00 02, 00 00.)
TEST_F(FileStartWriteTest, WritesTheWorkedFilesByteForByte) {
    struct Case {
        const char *name;
        IFFImageInfo info;
        std::string id;
        int32_t bottomUp;
        int32_t mapLength;  // 0: not set
        Bytes lines;
        Bytes file;
        size_t leftFromOpen;  // the area the open wrote, which a smaller file keeps as zeros
    };
    // In order: ID length 2, map type 1, image type 1, first entry 0, 3 entries of 24 bits, origin
    // 0, size 2 x 2, 8 bits a pixel, and a descriptor of 0 for the bottom row first. The ID "ab"
    // and the map follow.
    const Bytes mappedStart =
        Hex("02 01 01 00 00 03 00 18 00 00 00 00 02 00 02 00 08 00  61 62"
            "  00 00 FF  00 FF 00  FF 00 00");
    // Differs from the start above in the image type alone, 9 instead of 1.
    const Bytes rleMappedStart =
        Hex("02 01 09 00 00 03 00 18 00 00 00 00 02 00 02 00 08 00  61 62"
            "  00 00 FF  00 FF 00  FF 00 00");
    // The mapped files keep 18 + 256 x 3 = 786 bytes from the open: the first worked file is 18 +
    // 2 + 9 + 4 = 33 bytes, and zeros must follow up to 786. In the descriptor, 0x20 marks the top
    // row first and the low bits count alpha bits, so grey with alpha has 28, or 08 when
    // bottom-up.
    const Case cases[] = {
        {"mapped, bottom-up, ID, 3 entries", WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 2, 2), "ab",
         1, 3, Hex("00 01 02 00"), Concat({mappedStart, Hex("00 01 02 00")}), 786},
        {"the same, run-length", WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 2, 2), "ab", 1, 3,
         Hex("00 01 02 00"), Concat({rleMappedStart, Hex("01 00 01  00 02  00 00")}), 786},
        {"grey with alpha and ID", WriteInfo(IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_NONE, 2, 1), "x", 0, 0,
         Hex("10 FF 20 80"), Hex("01 00 03 00 00 00 00 00 00 00 00 00 02 00 01 00 10 28  78  10 FF 20 80"),
         18},
        {"grey with alpha, bottom-up, run-length", WriteInfo(IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_RLE, 3, 1),
         "", 1, 0, Hex("10 FF 10 FF 20 80"),
         Hex("00 00 0B 00 00 00 00 00 00 00 00 00 03 00 01 00 10 08  81 10 FF  00 20 80"), 18},
        {"RGB, bottom-up", WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 1, 2), "", 1, 0,
         Hex("01 02 03 04 05 06"),
         Hex("00 00 02 00 00 00 00 00 00 00 00 00 01 00 02 00 18 00  03 02 01  06 05 04"), 18},
        {"short map, no ID, top row first", WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 3, 1), "", 0,
         2, Hex("01 00 01"),
         Hex("00 01 01 00 00 02 00 18 00 00 00 00 03 00 01 00 08 20  00 00 FF  00 FF 00  01 00 01"), 786},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        IFFImageInfo info = c.info;
        // A value the open has to replace with 0. The open gets this local copy by pointer, so
        // that the change can be seen.
        info.bottomUp = 9;
        const int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(info.bottomUp, 0) << "the description keeps saying top row first";
        // The map's length first: the ID field then moves a short map.
        if (c.mapLength != 0) {
            EXPECT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, c.mapLength, 0, nullptr), IFF_OK);
        }
        // Called in every case, with length 0 where there is no ID, so an empty ID has to succeed
        // and leave the header's first byte at 0.
        EXPECT_EQ(SetImageId(handle, c.id), IFF_OK);
        EXPECT_EQ(IFFControl(handle, IFFCTL_BOTTOMUP, c.bottomUp, 0, nullptr), IFF_OK);
        // The palette is sent after the settings, because the ID and the map length are refused
        // once it has been.
        if (c.info.colorType == IFF_COLOR_PALETTE) {
            Bytes palette = ThreeColours();
            EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
        }
        // All rows go in one call and reach the file in the order given. Bottom-up changes the
        // descriptor and does not turn the rows round: 01 02 03 then 04 05 06 is stored as 03 02
        // 01 then 06 05 04, with only the colours swapped.
        EXPECT_EQ(IFFPutLine(handle, static_cast<uint32_t>(c.info.height), c.lines.data()), IFF_OK);
        EXPECT_EQ(HeaderOf(handle), Bytes(c.file.begin(), c.file.begin() + 18));
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        // Without a map leftFromOpen is 18, less than the worked file, so Padded changes nothing
        // there.
        EXPECT_EQ(file.bytes, Padded(c.file, c.leftFromOpen));
    }
}

// One row per kind of handle and moment: which setting each control takes.
TEST_F(FileStartWriteTest, EachControlOnEachKindOfHandleAtEachMoment) {
    enum class Moment { Fresh, AfterPalette, AfterLine, AfterLineAndSeekBack };
    struct Kind {
        const char *name;
        IFFImageInfo info;
    };
    const Kind kinds[] = {
        {"grey", WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 4, 3)},
        {"grey rle", WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_RLE, 4, 3)},
        {"mapped", WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 4, 3)},
        {"mapped rle", WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 4, 3)},
        {"rgb16", WriteInfo(IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 4, 3)},
        {"rgb24 rle", WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 4, 3)},
        {"rgba", WriteInfo(IFF_COLOR_RGBA, 8, IFF_COMPRESS_NONE, 4, 3)},
        {"grey and alpha rle", WriteInfo(IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_RLE, 4, 3)},
    };
    struct Control {
        int32_t code;
        int32_t value;
    };
    // The values are valid in themselves, so a refusal can come only from the kind of handle or
    // the moment. The 3 is the length of "abc", which is passed as data with each code.
    const Control controls[] = {{IFFCTL_IMAGEID, 3}, {IFFCTL_BOTTOMUP, 1}, {IFFCTL_MAPLENGTH, 16}};
    char id[] = "abc";
    for (const Kind &kind : kinds) {
        const bool mapped = kind.info.colorType == IFF_COLOR_PALETTE;
        for (Moment moment :
             {Moment::Fresh, Moment::AfterPalette, Moment::AfterLine, Moment::AfterLineAndSeekBack}) {
            // Only a colour-mapped handle has a palette to send.
            if (moment == Moment::AfterPalette && !mapped) {
                continue;
            }
            for (const Control &control : controls) {
                SCOPED_TRACE(testing::Message() << kind.name << ", moment " << static_cast<int>(moment)
                                                << ", code " << control.code);
                MemoryFile file;
                const int32_t handle = OpenForWriting(file, kind.info);
                ASSERT_GT(handle, 0);
                if (moment == Moment::AfterPalette) {
                    Bytes palette = ThreeColours();
                    ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
                }
                if (moment == Moment::AfterLine || moment == Moment::AfterLineAndSeekBack) {
                    // Index 1 lies inside the full map of 256 entries, so the mapped kinds accept
                    // this line too.
                    const Bytes line(static_cast<size_t>(LineBytesOf(handle)), 1);
                    ASSERT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
                }
                if (moment == Moment::AfterLineAndSeekBack) {
                    const bool rle = kind.info.compression == IFF_COMPRESS_RLE;
                    ASSERT_EQ(IFFSeek(handle, 0), rle ? IFF_ERR_NOSEEK : IFF_OK);
                }
                const bool fresh = moment == Moment::Fresh;
                bool allowed = false;
                // The ID's length and the map's length decide where the bytes behind them lie, so
                // both are taken only on a fresh handle, the map length only for a mapped image.
                // The row order is one bit of the header and may still change after the palette.
                switch (control.code) {
                    case IFFCTL_IMAGEID:
                        allowed = fresh;
                        break;
                    case IFFCTL_BOTTOMUP:
                        allowed = fresh || moment == Moment::AfterPalette;
                        break;
                    default:
                        allowed = fresh && mapped;
                        break;
                }
                const Bytes headerBefore = HeaderOf(handle);
                const Bytes fileBefore = file.bytes;
                // Counted after the set-up calls, so that a difference can come only from the
                // control under test.
                const int64_t callsBefore = file.TotalCalls();
                EXPECT_EQ(IFFControl(handle, control.code, control.value, 0, id),
                          allowed ? IFF_OK : IFF_ERR_PARAM);
                const Bytes header = HeaderOf(handle);
                if (!allowed) {
                    EXPECT_EQ(header, headerBefore);
                    EXPECT_EQ(file.bytes, fileBefore);
                    EXPECT_EQ(file.TotalCalls(), callsBefore) << "a refusal touches no file";
                } else {
                    EXPECT_EQ(Bytes(file.bytes.begin(), file.bytes.begin() + 18), header)
                        << "written at once";
                    // Starts from the earlier header and changes only the bytes of the one
                    // setting, so a control that disturbs another field fails.
                    Bytes expected = headerBefore;
                    if (control.code == IFFCTL_IMAGEID) {
                        expected[0] = 3;
                        EXPECT_EQ(Bytes(file.bytes.begin() + 18, file.bytes.begin() + 21), Hex("61 62 63"));
                    } else if (control.code == IFFCTL_BOTTOMUP) {
                        // Clears bit 5, top row first, and keeps the alpha count: 28 becomes 08
                        // and 20 becomes 00.
                        expected[17] &= 0xDF;
                    } else {
                        // The length is stored low byte first and was 256, bytes 00 01, so for 16
                        // the high byte has to be cleared as well.
                        expected[5] = 16;
                        expected[6] = 0;
                    }
                    EXPECT_EQ(header, expected);
                }
                EXPECT_EQ(IFFClose(handle), IFF_OK);
            }
        }
    }
}

TEST_F(FileStartWriteTest, ValuesOutOfRangeAreRefusedAndChangeNothing) {
    struct Case {
        int32_t code;
        int32_t value;
        bool nullData;
    };
    // The header holds the ID length in one byte, hence the limit of 255. 0x10010 has a valid 16
    // in its low 16 bits, so it would pass if the value were narrowed before the check. A null
    // pointer is refused for one ID byte, while QueriesTellTheSettingsInForce passes one with
    // length 0 and succeeds.
    const Case cases[] = {
        {IFFCTL_IMAGEID, -1, false},    {IFFCTL_IMAGEID, 256, false},  {IFFCTL_IMAGEID, 1, true},
        {IFFCTL_BOTTOMUP, 2, false},    {IFFCTL_BOTTOMUP, -1, false},  {IFFCTL_MAPLENGTH, 0, false},
        {IFFCTL_MAPLENGTH, 257, false}, {IFFCTL_MAPLENGTH, -1, false}, {IFFCTL_MAPLENGTH, 0x10010, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " value " << c.value);
        MemoryFile file;
        const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 4, 3));
        ASSERT_GT(handle, 0);
        const Bytes header = HeaderOf(handle);
        const Bytes bytes = file.bytes;
        const int64_t calls = file.TotalCalls();
        // Longer than the 256 bytes of the refused ID, so that a plug-in that did accept it would
        // still read inside the array.
        char data[300] = {};
        EXPECT_EQ(IFFControl(handle, c.code, c.value, 0, c.nullData ? nullptr : data), IFF_ERR_PARAM);
        EXPECT_EQ(HeaderOf(handle), header);
        EXPECT_EQ(file.bytes, bytes);
        EXPECT_EQ(file.TotalCalls(), calls);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FileStartWriteTest, QueriesTellTheSettingsInForce) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 4, 3));
    ASSERT_GT(handle, 0);
    // The settings right after the open: no ID, top row first, a map of 256 entries.
    EXPECT_EQ(Query(handle, IFFCTL_HEADER), 18);
    EXPECT_EQ(Query(handle, IFFCTL_IMAGEID), 0);
    EXPECT_EQ(Query(handle, IFFCTL_BOTTOMUP), 0);
    EXPECT_EQ(Query(handle, IFFCTL_MAPLENGTH), 256);
    EXPECT_EQ(IFFControl(handle, IFFCTL_IMAGEID, 0, 0, nullptr), IFF_OK) << "no bytes need no data";
    // 255 is the longest ID and 1 the shortest map. The calls succeed one after another, so none
    // of these settings ends the time in which the others may be made.
    EXPECT_EQ(SetImageId(handle, std::string(255, 'z')), IFF_OK);
    EXPECT_EQ(IFFControl(handle, IFFCTL_BOTTOMUP, 1, 0, nullptr), IFF_OK);
    EXPECT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, 1, 0, nullptr), IFF_OK);
    EXPECT_EQ(Query(handle, IFFCTL_IMAGEID), 255);
    EXPECT_EQ(Query(handle, IFFCTL_BOTTOMUP), 1);
    EXPECT_EQ(Query(handle, IFFCTL_MAPLENGTH), 1);
    // The row order can be taken back as long as no line has been written.
    EXPECT_EQ(IFFControl(handle, IFFCTL_BOTTOMUP, 0, 0, nullptr), IFF_OK);
    EXPECT_EQ(Query(handle, IFFCTL_BOTTOMUP), 0);
    EXPECT_EQ(Query(handle, IFFCTL_MAPDATA), -100 - IFF_ERR_PARAM) << "reading only";
    EXPECT_EQ(Query(handle, IFFCTL_EXTENSION), -100 - IFF_ERR_PARAM) << "reading only";
    Bytes data(1000, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_MAPDATA, 0, 0, data.data()), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(handle, IFFCTL_EXTENSION, 0, 0, data.data()), IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // A map's length is a colour-mapped image's alone.
    handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 4, 3));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Query(handle, IFFCTL_MAPLENGTH), -100 - IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(FileStartWriteTest, ASecondImageIdReplacesTheFirst) {
    MemoryFile file;
    const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 2, 1));
    ASSERT_GT(handle, 0);
    // The first ID puts the map at 18 + 12 = 30, the second must bring it back to 18 + 2 = 20.
    ASSERT_EQ(SetImageId(handle, "a longer one"), IFF_OK);
    ASSERT_EQ(SetImageId(handle, "ab"), IFF_OK);
    // With one entry only the red of the three colours is stored, and 00 is the one index a line
    // may hold.
    ASSERT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, 1, 0, nullptr), IFF_OK);
    Bytes palette = ThreeColours();
    ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
    ASSERT_EQ(IFFPutLine(handle, 1, Hex("00 00").data()), IFF_OK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // 18 + 2 + 3 + 2 = 25 bytes cover the whole image. What lies behind them is left from the
    // larger start and is not compared.
    EXPECT_EQ(Bytes(file.bytes.begin(), file.bytes.begin() + 25),
              Hex("02 01 01 00 00 01 00 18 00 00 00 00 02 00 01 00 08 20  61 62  00 00 FF  00 00"));
}

// Indices beyond a map the host shortened read differently in every peer.
TEST_F(FileStartWriteTest, ALineCallHoldingAnIndexBeyondTheMapIsRefusedWhole) {
    struct Case {
        int32_t mapLength;  // 0: not set
        Bytes lines;        // two lines of 3
        int32_t status;
    };
    // The highest index allowed is the length less one: 2 for 3 entries, FE for 255. The bad index
    // stands in the first pixel, in the second line or in the very last pixel, so the whole call
    // has to be looked at before anything is written. With 256 entries, or no length set, every
    // byte value is a valid index.
    const Case cases[] = {
        {3, Hex("00 01 02  02 01 00"), IFF_OK},        {3, Hex("00 01 02  02 03 00"), IFF_ERR_PARAM},
        {3, Hex("FF 00 00  00 00 00"), IFF_ERR_PARAM}, {1, Hex("00 00 00  00 00 01"), IFF_ERR_PARAM},
        {255, Hex("FE 00 00  00 00 FE"), IFF_OK},      {255, Hex("FF 00 00  00 00 00"), IFF_ERR_PARAM},
        {256, Hex("FF FF FF  FF FF FF"), IFF_OK},      {0, Hex("FF FF FF  FF FF FF"), IFF_OK},
    };
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "length " << c.mapLength << " compression " << compression);
            MemoryFile file;
            const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, compression, 3, 2));
            ASSERT_GT(handle, 0);
            if (c.mapLength != 0) {
                ASSERT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, c.mapLength, 0, nullptr), IFF_OK);
            }
            // Taken after the map length was set, because that control rewrites the header.
            const Bytes before = file.bytes;
            const int64_t calls = file.TotalCalls();
            EXPECT_EQ(IFFPutLine(handle, 2, c.lines.data()), c.status);
            if (c.status != IFF_OK) {
                EXPECT_EQ(file.bytes, before);
                EXPECT_EQ(file.TotalCalls(), calls) << "no line of the call is written";
                EXPECT_EQ(Probe(handle).currentLine, 0);
                // This control is refused once a line is written, so its success shows that the
                // refused call left the handle as it was. With 256 entries the same lines then
                // pass.
                EXPECT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, 256, 0, nullptr), IFF_OK)
                    << "still before any line";
                EXPECT_EQ(IFFPutLine(handle, 2, c.lines.data()), IFF_OK);
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

// A file written with every setting reads back through the plug-in with the
// same header, ID field, map and lines.
TEST_F(FileStartWriteTest, AFileWithEverySettingReadsBackAlike) {
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        SCOPED_TRACE(compression);
        // A fixed seed for each compression, so the two runs use different data and a failure can
        // be repeated.
        std::mt19937 random(static_cast<uint32_t>(compression) + 40);
        MemoryFile file;
        const int32_t written = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, compression, 37, 5));
        ASSERT_GT(written, 0);
        Bytes id = RandomBytes(random, 255);
        Bytes palette = RandomBytes(random, 768);
        ASSERT_EQ(IFFControl(written, IFFCTL_IMAGEID, 255, 0, id.data()), IFF_OK);
        ASSERT_EQ(IFFControl(written, IFFCTL_BOTTOMUP, 1, 0, nullptr), IFF_OK);
        ASSERT_EQ(IFFControl(written, IFFCTL_MAPLENGTH, 7, 0, nullptr), IFF_OK);
        ASSERT_EQ(IFFControl(written, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
        Bytes lines = RunnyBytes(random, 37 * 5, 1);
        for (uint8_t &index : lines) {
            // The map has 7 entries, and an index of 7 or more would have the whole line call
            // refused.
            index %= 7;
        }
        ASSERT_EQ(IFFPutLine(written, 5, lines.data()), IFF_OK);
        // Fetched before the close, while the handle can still answer.
        const Bytes header = HeaderOf(written);
        EXPECT_EQ(IFFClose(written), IFF_OK);

        IFFImageInfo info{};
        const int32_t read = OpenForReading(file, &info);
        ASSERT_GT(read, 0);
        EXPECT_EQ(info.bottomUp, 1);
        EXPECT_EQ(HeaderOf(read), header);
        Bytes readId(255);
        EXPECT_EQ(IFFControl(read, IFFCTL_IMAGEID, 0, 0, readId.data()), IFF_OK);
        EXPECT_EQ(readId, id);
        int32_t mapBytes = 0;
        ASSERT_EQ(IFFControl(read, IFFCTL_MAPDATA | IFFCTL_QUERY, 0, 0, &mapBytes), IFF_OK);
        // 7 entries of 3 bytes each.
        ASSERT_EQ(mapBytes, 21);
        Bytes map(21);
        EXPECT_EQ(IFFControl(read, IFFCTL_MAPDATA, 0, 0, map.data()), IFF_OK);
        Bytes readPalette(768);
        EXPECT_EQ(IFFControl(read, IFFCTL_PALETTE, 0, 0, readPalette.data()), IFF_OK);
        Bytes stored(21);
        for (size_t i = 0; i < 21; i += 3) {
            // Entry 0 takes palette bytes 2, 1, 0 and entry 1 takes 5, 4, 3.
            stored[i] = palette[i + 2];
            stored[i + 1] = palette[i + 1];
            stored[i + 2] = palette[i];
        }
        EXPECT_EQ(map, stored) << "blue, green, red";
        EXPECT_EQ(Bytes(readPalette.begin(), readPalette.begin() + 21),
                  Bytes(palette.begin(), palette.begin() + 21));
        // Only 7 entries were stored, so the other 249 read as zero although the host sent random
        // bytes for them.
        EXPECT_EQ(Bytes(readPalette.begin() + 21, readPalette.end()), Bytes(768 - 21, 0));
        const Lines back = GetLines(read, 5, 37);
        EXPECT_EQ(back.status, IFF_OK);
        // The lines come back in the order they were written, not turned round; info.bottomUp is
        // what tells the host that the first one is the bottom row.
        EXPECT_EQ(back.bytes, lines);
        EXPECT_EQ(IFFClose(read), IFF_OK);
    }
}

// The other kinds with an ID field and the bottom row first: the header,
// the ID and the lines come back; grey with alpha reads as RGBA.
TEST_F(FileStartWriteTest, EveryKindWithAnIdFieldBottomRowFirstReadsBackAlike) {
    struct Kind {
        const char *name;
        int32_t colorType;
        int32_t compression;
        // Bytes of a pixel as the host writes it; grey with alpha has 2 here but 4 when read back.
        size_t pixelBytes;
        size_t idBytes;
    };
    const Kind kinds[] = {
        {"grey", IFF_COLOR_GRAY, IFF_COMPRESS_NONE, 1, 1},
        {"grey and alpha", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_NONE, 2, 17},
        {"grey and alpha, run-length", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_RLE, 2, 255},
        {"RGB", IFF_COLOR_RGB, IFF_COMPRESS_RLE, 3, 40},
        {"RGBA", IFF_COLOR_RGBA, IFF_COMPRESS_NONE, 4, 3},
    };
    // One generator serves all kinds, so a kind added in the middle of the table changes the data
    // of those after it.
    std::mt19937 random(77);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        MemoryFile file;
        const int32_t written = OpenForWriting(file, WriteInfo(kind.colorType, 8, kind.compression, 29, 4));
        ASSERT_GT(written, 0);
        Bytes id = RandomBytes(random, kind.idBytes);
        // Row order first and then the ID, the reverse of the test above, so both orders are
        // covered.
        ASSERT_EQ(IFFControl(written, IFFCTL_BOTTOMUP, 1, 0, nullptr), IFF_OK);
        ASSERT_EQ(IFFControl(written, IFFCTL_IMAGEID, static_cast<int32_t>(id.size()), 0, id.data()), IFF_OK);
        const Bytes lines = RunnyBytes(random, 29 * 4 * kind.pixelBytes, kind.pixelBytes);
        ASSERT_EQ(IFFPutLine(written, 4, lines.data()), IFF_OK);
        const Bytes header = HeaderOf(written);
        EXPECT_EQ(header[0], kind.idBytes);
        EXPECT_EQ(header[17] & 0x20, 0) << "bottom row first";
        EXPECT_EQ(IFFClose(written), IFF_OK);

        IFFImageInfo info{};
        const int32_t read = OpenForReading(file, &info);
        ASSERT_GT(read, 0);
        EXPECT_EQ(info.bottomUp, 1);
        EXPECT_EQ(HeaderOf(read), header);
        Bytes readId(kind.idBytes);
        EXPECT_EQ(IFFControl(read, IFFCTL_IMAGEID, 0, 0, readId.data()), IFF_OK);
        EXPECT_EQ(readId, id);
        Bytes expected;
        for (size_t at = 0; at < lines.size(); at += kind.pixelBytes) {
            if (kind.colorType == IFF_COLOR_GRAYALPHA) {
                // Grey 10 with alpha FF is expected back as 10 10 10 FF.
                expected.insert(expected.end(), {lines[at], lines[at], lines[at], lines[at + 1]});
            } else {
                expected.insert(expected.end(), lines.begin() + static_cast<ptrdiff_t>(at),
                                lines.begin() + static_cast<ptrdiff_t>(at + kind.pixelBytes));
            }
        }
        // The line length is asked of the reading handle because it can differ from the written
        // one: grey with alpha goes in as 29 x 2 = 58 bytes and comes out as 29 x 4 = 116.
        const Lines back = GetLines(read, 4, LineBytesOf(read));
        EXPECT_EQ(back.status, IFF_OK);
        EXPECT_EQ(back.bytes, expected);
        EXPECT_EQ(IFFClose(read), IFF_OK);
    }
}

// A rewrite of the start that a callback fails is reported, and the setting
// stays: the same control, the palette or the first line, once the file
// works again, leaves the file the host asked for.
TEST_F(FileStartWriteTest, AStartWhoseRewriteFailedIsWrittenByTheNextAttempt) {
    // Says which later call has to finish the start: the ID control again, the palette, or the
    // first line with neither of them before it.
    enum class Retry { SameControl, Palette, FirstLine };
    struct FaultCase {
        const char *name;
        Callback callback;
        int nthAfterOpen;
        FaultKind kind;
        int32_t value;
        int32_t status;
    };
    // The ID control makes one seek and then three writes: the 18-byte header, the 3 bytes of the
    // ID and the map area. The short writes stop at 17 and 1 bytes. A seek that lands elsewhere
    // and a write that claims too much must be reported like plain failures.
    const FaultCase faults[] = {
        {"seek to the start fails", Callback::Seek, 1, FaultKind::Fail, 0, IFF_ERR_SEEK},
        {"seek lands elsewhere", Callback::Seek, 1, FaultKind::Overstate, 0, IFF_ERR_SEEK},
        {"header write fails", Callback::Write, 1, FaultKind::Fail, 0, IFF_ERR_WRITE},
        {"header write short", Callback::Write, 1, FaultKind::Short, 17, IFF_ERR_WRITE},
        {"ID write fails", Callback::Write, 2, FaultKind::Fail, 0, IFF_ERR_WRITE},
        {"ID write short", Callback::Write, 2, FaultKind::Short, 1, IFF_ERR_WRITE},
        {"map area write fails", Callback::Write, 3, FaultKind::Fail, 0, IFF_ERR_WRITE},
        {"map area write overlong", Callback::Write, 3, FaultKind::Overstate, 0, IFF_ERR_WRITE},
    };
    // The image ID control rewrites header, ID and map area; a retry by the
    // first line sends no palette at all, so the line alone must write them.
    const auto writeFile = [](MemoryFile &file, const FaultCase *fault, Retry retry) {
        // A failed ASSERT leaves only this lambda, which has to return void for it, and the
        // caller's loop goes on.
        const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 3, 2));
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFControl(handle, IFFCTL_BOTTOMUP, 1, 0, nullptr), IFF_OK);
        ASSERT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, 4, 0, nullptr), IFF_OK);
        if (fault != nullptr) {
            // The open and the two controls above may already have used this callback, so the
            // fault's number is added to the calls made so far: after 5 calls, number 3 becomes
            // call 8.
            const int done = file.CountOf(fault->callback);
            file.faults = {{fault->callback, done + fault->nthAfterOpen, fault->kind, fault->value}};
        }
        const int32_t status = SetImageId(handle, "id!");
        EXPECT_EQ(status, fault != nullptr ? fault->status : IFF_OK);
        EXPECT_EQ(Query(handle, IFFCTL_IMAGEID), 3) << "the setting stays";
        // The file works again from here on, and each later call has to succeed.
        file.faults.clear();
        Bytes palette = ThreeColours();
        if (retry == Retry::SameControl) {
            EXPECT_EQ(SetImageId(handle, "id!"), IFF_OK);
        }
        if (retry != Retry::FirstLine) {
            EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
        }
        // Indices 0 to 3 fit the map of 4 entries. With Retry::FirstLine this call must bring the
        // header, the ID and the blank map into the file as well as its own rows.
        EXPECT_EQ(IFFPutLine(handle, 2, Hex("00 01 02 03 03 03").data()), IFF_OK);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    };
    for (Retry retry : {Retry::SameControl, Retry::Palette, Retry::FirstLine}) {
        // Each way of retrying needs its own clean file: FirstLine sends no palette, so its map
        // stays blank, while the other two hold the three colours.
        MemoryFile clean;
        writeFile(clean, nullptr, retry);
        // Checks the reference itself, with "id!" as 69 64 21 behind the header, because two files
        // wrong in the same way would compare equal below.
        ASSERT_EQ(Bytes(clean.bytes.begin(), clean.bytes.begin() + 21),
                  Hex("03 01 09 00 00 04 00 18 00 00 00 00 03 00 02 00 08 00 69 64 21"));
        for (const FaultCase &fault : faults) {
            SCOPED_TRACE(testing::Message() << fault.name << ", retry " << static_cast<int>(retry));
            MemoryFile file;
            writeFile(file, &fault, retry);
            // The padding lets the faulted file end earlier, but only where the clean file holds
            // zeros; other missing bytes or a longer file still fail.
            EXPECT_EQ(Padded(file.bytes, clean.bytes.size()), clean.bytes);
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
