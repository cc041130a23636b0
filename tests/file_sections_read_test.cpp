// What a file being read says beyond its pixels: the header as stored, the
// image ID field, the colour map's own bytes and the TGA 2.0 extension
// area; that each comes whole or not at all, and that the lines read around
// the requests are those read without them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Builds small TGA images in memory, opens them through the plug-in and asks IFFControl for the
// stored header, ID, map and extension bytes. MappedSpec, BuildWithId, ExtensionArea and Footer
// supply the parts, which Concat joins into a file. Buffers for checked copies are filled with
// kUnwritten beforehand, so a partial copy or an overrun shows. MemoryFile counts the callbacks,
// which tells an answer given from memory from one that read the file. Lines are read before and
// after a request to show that it put the file position back.
class FileSectionsReadTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// After a refused request the whole buffer must still hold this value, and after a successful one
// the byte right behind the data must.
constexpr uint8_t kUnwritten = 0xA5;

// A 3 x 2 colour-mapped file: ID "tag", a 4-entry map of 16-bit entries
// starting at entry 2, the bottom row first, 2 attribute bits.
TgaSpec MappedSpec(uint8_t imageType) {
    TgaSpec spec;
    spec.imageType = imageType;
    spec.pixelDepth = 8;
    spec.width = 3;
    spec.height = 2;
    spec.descriptor = 0x02;
    spec.idLength = 3;
    spec.colorMapType = 1;
    spec.mapFirstEntry = 2;
    spec.mapLength = 4;
    spec.mapEntryBits = 16;
    spec.map = Hex("01 02 03 04 05 06 07 08");
    // Both forms decode to 02 02 02 and 03 04 04: 82 02 is a run of three, 00 03 one raw pixel, 81
    // 04 a run of two. Both take 6 bytes, so the file is 18 + 3 + 8 + 6 = 35 bytes long for either
    // type and one footer offset suits both.
    spec.pixels = imageType == 9 ? Hex("82 02  00 03  81 04") : Hex("02 02 02 03 04 04");
    return spec;
}

Bytes BuildWithId(const TgaSpec &spec, const std::string &id) {
    Bytes bytes = BuildTga(spec);
    // The ID field starts right behind the 18-byte header. The text must not be longer than
    // spec.idLength, or it would overwrite the map or pixels that follow.
    std::memcpy(bytes.data() + 18, id.data(), id.size());
    return bytes;
}

// A TGA 2.0 footer naming an extension area at `areaOffset`.
Bytes Footer(uint32_t areaOffset) {
    Bytes footer(26, 0);
    for (size_t i = 0; i < 4; ++i) {
        // Low byte first: offset 75 gives 4B 00 00 00. Bytes 4 to 7, the developer directory's
        // offset, stay zero.
        footer[i] = static_cast<uint8_t>(areaOffset >> (8 * i));
    }
    // The 17 characters and the terminating zero fill bytes 8 to 25, so the zero is the last byte
    // of the file.
    const char signature[] = "TRUEVISION-XFILE.";
    static_assert(sizeof signature == 18, "the signature and its zero byte");
    std::memcpy(footer.data() + 8, signature, sizeof signature);
    return footer;
}

// An extension area: its size field (495), then bytes counting up, with
// attributes type 3 (alpha) at offset 494.
Bytes ExtensionArea() {
    Bytes area(495);
    for (size_t i = 0; i < area.size(); ++i) {
        // Steps of 7 wrap at 256 (byte 37 is 259 - 256 = 3) and repeat only after 256 bytes, so a
        // copy taken a few bytes off would differ.
        area[i] = static_cast<uint8_t>(i * 7);
    }
    // 0x01EF is 495, low byte first. These fields are set after the loop because the pattern would
    // overwrite them.
    area[0] = 0xEF;
    area[1] = 0x01;
    area[494] = 3;
    return area;
}

int32_t QueryInt16(int32_t handle, int32_t code) {
    // No query here has -1 as its right answer, so a call that reports success without storing a
    // value fails the comparison.
    int16_t value = -1;
    const int32_t status = IFFControl(handle, code | IFFCTL_QUERY, 0, 0, &value);
    // A failure is folded into the result, so that one comparison checks status and value
    // together.
    return status == IFF_OK ? value : -100 - status;
}

TEST_F(FileSectionsReadTest, HeaderIsTheStoredBytesWithoutFileAccess) {
    for (uint8_t type : {1, 9}) {
        SCOPED_TRACE(int(type));
        const Bytes bytes = BuildWithId(MappedSpec(type), "tag");
        MemoryFile file(bytes);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // Counted after the open, so that its own reads are left out; the copy and the query must
        // then be answered from what the handle already holds.
        const int64_t calls = file.TotalCalls();
        Bytes header(20, kUnwritten);
        EXPECT_EQ(IFFControl(handle, IFFCTL_HEADER, 0, 0, header.data()), IFF_OK);
        EXPECT_EQ(Bytes(header.begin(), header.begin() + 18), Bytes(bytes.begin(), bytes.begin() + 18));
        EXPECT_EQ(header[18], kUnwritten) << "18 bytes exactly";
        EXPECT_EQ(QueryInt16(handle, IFFCTL_HEADER), 18);
        EXPECT_EQ(file.TotalCalls(), calls);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FileSectionsReadTest, ImageIdIsCopiedWholeOrNotAtAll) {
    struct Case {
        uint8_t idLength;
        size_t fileCut;  // 0: whole file
        int32_t status;
    };
    // A cut at 272 leaves 254 of the 255 ID bytes and one at 19 leaves one of five, so both copies
    // fail. A cut at 23 is 18 + 5: the ID is whole and only the pixels are missing, which must not
    // matter.
    const Case cases[] = {{0, 0, IFF_OK},           {1, 0, IFF_OK},        {255, 0, IFF_OK},
                          {255, 272, IFF_ERR_READ}, {5, 19, IFF_ERR_READ}, {5, 23, IFF_OK}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ID " << int(c.idLength) << " cut at " << c.fileCut);
        TgaSpec spec;
        spec.width = 2;
        spec.idLength = c.idLength;
        spec.pixels = Hex("01 02 03 04 05 06");
        std::string id(c.idLength, '\0');
        for (size_t i = 0; i < id.size(); ++i) {
            id[i] = static_cast<char>(i + 1);
        }
        Bytes bytes = BuildWithId(spec, id);
        if (c.fileCut != 0) {
            bytes.resize(c.fileCut);
        }
        MemoryFile file(bytes);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // The length comes from the header, so it is told even when the file ends inside the
        // field.
        EXPECT_EQ(QueryInt16(handle, IFFCTL_IMAGEID), c.idLength);
        Bytes copied(256, kUnwritten);
        // 77 matches none of the lengths: on a reading handle the value argument must not decide
        // how much is copied.
        EXPECT_EQ(IFFControl(handle, IFFCTL_IMAGEID, 77, 0, copied.data()), c.status);
        const Bytes expected =
            c.status == IFF_OK ? Bytes(id.begin(), id.end()) : Bytes(c.idLength, kUnwritten);
        EXPECT_EQ(Bytes(copied.begin(), copied.begin() + c.idLength), expected);
        EXPECT_EQ(copied[c.idLength], kUnwritten);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FileSectionsReadTest, MapDataIsTheMapAsStored) {
    struct Case {
        const char *name;
        TgaSpec spec;
        size_t fileCut;  // 0: whole file
        int32_t size;
        int32_t status;
    };
    TgaSpec trueColour;
    trueColour.colorMapType = 1;
    trueColour.mapLength = 2;
    trueColour.mapEntryBits = 24;
    trueColour.map = Hex("0A 0B 0C 0D 0E 0F");
    trueColour.pixels = Hex("01 02 03");
    TgaSpec bigMap = trueColour;
    bigMap.mapLength = 1000;
    bigMap.mapEntryBits = 32;
    std::mt19937 random(3);
    bigMap.map = RandomPixels(4000, 1, random);
    TgaSpec noMap;
    noMap.pixels = Hex("01 02 03");
    TgaSpec mappedWithoutMap = MappedSpec(1);
    // Only the map type is cleared. The header still declares 4 entries of 16 bits, so the size
    // has to follow the type and come out as 0.
    mappedWithoutMap.colorMapType = 0;
    mappedWithoutMap.map.clear();
    const Case cases[] = {
        {"16-bit entries from entry 2", MappedSpec(1), 0, 8, IFF_OK},
        {"run-length", MappedSpec(9), 0, 8, IFF_OK},
        {"true colour carrying a map", trueColour, 0, 6, IFF_OK},
        {"4000 bytes of 32-bit entries", bigMap, 0, 4000, IFF_OK},
        {"cut inside the map", MappedSpec(1), 28, 8, IFF_ERR_READ},
        {"cut before its last byte", bigMap, 18 + 3999, 4000, IFF_ERR_READ},
        {"no map", noMap, 0, 0, IFF_ERR_UNSUPPORTED},
        {"colour-mapped, no map declared", mappedWithoutMap, 0, 0, IFF_ERR_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = BuildTga(c.spec);
        if (c.fileCut != 0) {
            bytes.resize(c.fileCut);
        }
        MemoryFile file(bytes);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // This query stores 32 bits, so QueryInt16 cannot be used for it: a map of 65535 entries
        // of 4 bytes has 262140 bytes.
        int32_t size = -1;
        EXPECT_EQ(IFFControl(handle, IFFCTL_MAPDATA | IFFCTL_QUERY, 0, 0, &size), IFF_OK);
        EXPECT_EQ(size, c.size);
        Bytes copied(static_cast<size_t>(c.size) + 1, kUnwritten);
        EXPECT_EQ(IFFControl(handle, IFFCTL_MAPDATA, 0, 0, copied.data()), c.status);
        // A cut map must leave the buffer untouched, although 7 of the 8 bytes are there when the
        // file ends at 28.
        const Bytes stored = c.status == IFF_OK ? c.spec.map : Bytes(static_cast<size_t>(c.size), kUnwritten);
        EXPECT_EQ(Bytes(copied.begin(), copied.end() - 1), stored);
        EXPECT_EQ(copied.back(), kUnwritten);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FileSectionsReadTest, ExtensionAreaIsFoundOnlyWhereItLiesWhole) {
    const Bytes image = BuildTga(MappedSpec(1));  // pixels from 18 + 3 + 8 = 29 to 35
    const Bytes area = ExtensionArea();
    struct Case {
        const char *name;
        Bytes file;
        bool found;
    };
    const auto withArea = [&](size_t gap, uint32_t offset) {
        // Without a gap the area runs from 35 to 35 + 495 = 530, where the footer begins; a gap of
        // 40 moves its start to 75.
        return Concat({image, Bytes(gap, 0x11), area, Footer(offset)});
    };
    Bytes badSignature = withArea(0, 35);
    // The file's last two bytes are the signature's dot and its zero. These two files damage one
    // each and keep the good offset and area.
    badSignature[badSignature.size() - 2] = ',';
    Bytes noZero = withArea(0, 35);
    noZero.back() = ' ';
    // Offset 36 would end at 531, one byte into the footer. Offsets 28 and 20 would end before it,
    // at 523 and 515, but they start in front of the pixels at 29, on the last byte of the map and
    // of the ID field.
    const Case cases[] = {
        {"right behind the pixels", withArea(0, 35), true},
        {"after other bytes", withArea(40, 75), true},
        {"offset 0", withArea(0, 0), false},
        {"inside the map", withArea(0, 28), false},
        {"inside the ID field", withArea(0, 20), false},
        {"running into the footer", withArea(0, 36), false},
        {"beyond the file", withArea(0, 100000), false},
        {"no footer", Concat({image, area}), false},
        {"signature misspelt", badSignature, false},
        {"signature without its zero", noZero, false},
        {"footer alone", Concat({image, Footer(35)}), false},
        {"file shorter than a footer", BuildTga(TgaSpec{}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.file);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // A missing area is no error for the query, which answers 0; only the copy is refused.
        EXPECT_EQ(QueryInt16(handle, IFFCTL_EXTENSION), c.found ? 495 : 0);
        Bytes copied(496, kUnwritten);
        EXPECT_EQ(IFFControl(handle, IFFCTL_EXTENSION, 0, 0, copied.data()),
                  c.found ? IFF_OK : IFF_ERR_UNSUPPORTED);
        EXPECT_EQ(Bytes(copied.begin(), copied.end() - 1), c.found ? area : Bytes(495, kUnwritten));
        EXPECT_EQ(copied.back(), kUnwritten);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(FileSectionsReadTest, ACallbackRefusingTheEndFindsNoExtensionAndChangesNothing) {
    // Area, offset and footer are good, so the refused seek alone can hide them.
    MemoryFile file(Concat({BuildTga(MappedSpec(9)), ExtensionArea(), Footer(35)}));
    file.refuseSeekEnd = true;
    const int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    const Lines first = GetLines(handle, 1, 3);
    // Taken after the first line, so that only the two extension requests could raise the count.
    const size_t reads = file.CallsOf(Callback::Read).size();
    EXPECT_EQ(QueryInt16(handle, IFFCTL_EXTENSION), 0);
    Bytes copied(495, kUnwritten);
    EXPECT_EQ(IFFControl(handle, IFFCTL_EXTENSION, 0, 0, copied.data()), IFF_ERR_UNSUPPORTED);
    EXPECT_EQ(copied, Bytes(495, kUnwritten));
    EXPECT_EQ(file.CallsOf(Callback::Read).size(), reads) << "nothing read past the refused seek";
    const Lines second = GetLines(handle, 1, 3);
    EXPECT_EQ(Concat({first.bytes, second.bytes}), Hex("02 02 02 03 04 04"));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(FileSectionsReadTest, LinesAroundEachRequestAreTheLinesWithout) {
    const int32_t requests[] = {IFFCTL_IMAGEID, IFFCTL_MAPDATA, IFFCTL_EXTENSION,
                                IFFCTL_EXTENSION | IFFCTL_QUERY, IFFCTL_PALETTE};
    for (uint8_t type : {1, 9}) {
        // Five rows of 40 pixels, so a run-length stream is read in more than one refill.
        TgaSpec spec = MappedSpec(type);
        spec.width = 40;
        spec.height = 5;
        std::mt19937 random(type);
        const Bytes pixels = RandomPixels(200, 1, random);
        spec.pixels = type == 9 ? RawPackets(pixels, 1) : pixels;
        // BuildWithId overwrites bytes and adds none, so the size of the image built without the
        // text is also the offset of the area.
        const Bytes bytes = Concat({BuildWithId(spec, "tag"), ExtensionArea(),
                                    Footer(static_cast<uint32_t>(BuildTga(spec).size()))});
        for (int32_t request : requests) {
            // At 0 and at 5 one of the two line calls asks for no lines and must still succeed.
            for (int32_t before = 0; before <= 5; ++before) {
                SCOPED_TRACE(testing::Message() << "type " << int(type) << " request " << request << " after "
                                                << before << " lines");
                // A new file and handle for each combination, so that a position one request
                // leaves wrong is not put right by the next.
                MemoryFile file(bytes);
                const int32_t handle = OpenForReading(file);
                ASSERT_GT(handle, 0);
                const Lines head = GetLines(handle, static_cast<uint32_t>(before), 40);
                // Sized for the palette, the largest answer; the extension area takes 495 bytes
                // and the map 8.
                Bytes data(768, 0);
                EXPECT_EQ(IFFControl(handle, request, 0, 0, data.data()), IFF_OK);
                const Lines tail = GetLines(handle, static_cast<uint32_t>(5 - before), 40);
                EXPECT_EQ(head.status, IFF_OK);
                EXPECT_EQ(tail.status, IFF_OK);
                EXPECT_EQ(Concat({head.bytes, tail.bytes}), pixels);
                EXPECT_EQ(IFFClose(handle), IFF_OK);
            }
        }
    }
}

TEST_F(FileSectionsReadTest, WritingControlsAreRefusedOnReadingHandles) {
    MemoryFile file(BuildTga(MappedSpec(1)));
    const int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    const int64_t calls = file.TotalCalls();
    int16_t value = 55;
    // Setting and query are refused alike, and 55 surviving shows that the refused query stored
    // nothing.
    for (int32_t code : {IFFCTL_BOTTOMUP, IFFCTL_MAPLENGTH}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(IFFControl(handle, code, 1, 0, &value), IFF_ERR_PARAM);
        EXPECT_EQ(IFFControl(handle, code | IFFCTL_QUERY, 1, 0, &value), IFF_ERR_PARAM);
        EXPECT_EQ(value, 55);
    }
    EXPECT_EQ(file.TotalCalls(), calls);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
