// Reading the colour map: every entry size, the first entry's place, maps
// shorter or longer than the palette, every refusal and failure, and a file
// left where it stood.
#include <gtest/gtest.h>

#include <vector>

#include "counting_heap.h"
#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class ReadPaletteTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// Builds a 2 x 2 image of 8-bit indices around map bytes given in file order, blue before green
// before red. Type 1 stores the four indices as they are; every other type gets them as a packet,
// so only run-length types such as 9 may be passed besides 1.
TgaSpec Mapped(uint8_t entryBits, uint16_t first, Bytes map, uint8_t type = 1) {
    TgaSpec spec;
    spec.imageType = type;
    spec.pixelDepth = 8;
    spec.width = 2;
    spec.height = 2;
    spec.colorMapType = 1;
    spec.mapFirstEntry = first;
    spec.mapEntryBits = entryBits;
    // The length counts whole entries, and a 15-bit entry takes (15 + 7) / 8 = 2 bytes, so 6 bytes
    // make 3 entries. It must be taken before the map is moved into the spec.
    spec.mapLength = static_cast<uint16_t>(map.size() / ((entryBits + 7) / 8));
    spec.map = std::move(map);
    // The packet header 0x03 has its top bit clear and announces 3 + 1 = 4 raw pixels, the whole
    // image.
    spec.pixels = type == 1 ? Bytes{0, 1, 2, 3} : Bytes{0x03, 0, 1, 2, 3};
    return spec;
}

// A palette of zeros with `entries` (red, green, blue each) from `first` on.
Bytes Palette(int first, const std::vector<Bytes> &entries) {
    Bytes palette(768, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Nothing checks the range here: first plus the number of entries may not pass 256. Two
        // entries from 254 fill bytes 762 to 767, the last ones of the palette.
        std::copy(entries[i].begin(), entries[i].end(), palette.begin() + 3 * (first + static_cast<int>(i)));
    }
    return palette;
}

// Poisons all 768 bytes before each request, so a refused or failed one can be shown to have
// written nothing, and a successful one to have zeroed the entries the map does not cover.
int32_t ReadPalette(int32_t handle, Bytes &palette) {
    palette.assign(768, kPoison);
    return IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
}

struct MapCase {
    const char *name;
    TgaSpec spec;
    Bytes palette;
    int32_t bytesRead;  // of the map
};

TEST_F(ReadPaletteTest, DeliversEveryEntrySizeAsRedGreenBlue) {
    Bytes full;
    std::vector<Bytes> fullEntries;
    // Red and blue trade places between file and palette: for i = 1 the map holds 01 54 10 and the
    // palette must hold 10 54 01. Each entry differs, so a shifted or repeated one shows.
    for (int i = 0; i < 256; ++i) {
        full.insert(full.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x55), 0x10});
        fullEntries.push_back({0x10, static_cast<uint8_t>(i ^ 0x55), static_cast<uint8_t>(i)});
    }
    Bytes longMap(300 * 3, 0x44);
    // Entries of 15 and 16 bits are little-endian words with five bits a colour, red highest.
    // 0x10, 0x42 is 0x4210, which is 16 in each colour and becomes 16 * 8 + 16 / 8 = 130. The word
    // 0x8000 must give black, as its top bit belongs to no colour.
    const MapCase cases[] = {
        {"24 bits", Mapped(24, 0, {0x10, 0x20, 0x30, 1, 2, 3}), Palette(0, {{0x30, 0x20, 0x10}, {3, 2, 1}}),
         6},
        {"24 bits, run-length image", Mapped(24, 0, {0x10, 0x20, 0x30}, 9), Palette(0, {{0x30, 0x20, 0x10}}),
         3},
        {"a full map", Mapped(24, 0, full), Palette(0, fullEntries), 768},
        {"32 bits, alpha dropped", Mapped(32, 0, {0x10, 0x20, 0x30, 0x40, 1, 2, 3, 4}),
         Palette(0, {{0x30, 0x20, 0x10}, {3, 2, 1}}), 8},
        {"16 bits", Mapped(16, 0, {0xFF, 0x7F, 0xE0, 0x03, 0x00, 0x80, 0x10, 0x42}),
         Palette(0, {{251, 251, 251}, {0, 251, 0}, {0, 0, 0}, {130, 130, 130}}), 8},
        {"15 bits", Mapped(15, 0, {0x1F, 0x00, 0x00, 0x7C}), Palette(0, {{0, 0, 251}, {251, 0, 0}}), 4},
        {"8 bits, grey", Mapped(8, 0, {0x00, 0x80, 0xFF}),
         Palette(0, {{0, 0, 0}, {0x80, 0x80, 0x80}, {255, 255, 255}}), 3},
        {"first entry 10", Mapped(24, 10, {1, 2, 3}), Palette(10, {{3, 2, 1}}), 3},
        {"entries past 255 are not read", Mapped(24, 254, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         Palette(254, {{3, 2, 1}, {6, 5, 4}}), 6},
        {"a map longer than the palette", Mapped(24, 0, longMap),
         Palette(0, std::vector<Bytes>(256, {0x44, 0x44, 0x44})), 768},
        {"a map that starts past the palette", Mapped(24, 256, {1, 2, 3}), Palette(0, {}), 0},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = BuildTga(c.spec);
        // These rows come from a separate pass over the same bytes with no palette request in it,
        // and so serve as the reference for the line read below.
        const auto rows = ReadAllLines(image);
        ASSERT_FALSE(rows.empty());
        MemoryFile file(image);
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        // The open reads too, so the request is judged by the reads added after this point.
        const size_t reads = file.CallsOf(Callback::Read).size();
        Bytes palette;
        EXPECT_EQ(ReadPalette(handle, palette), IFF_OK);
        EXPECT_EQ(palette, c.palette);
        const std::vector<FileCall> after = file.CallsOf(Callback::Read);
        // One read fetches all the entries used, and none is made when the map starts at 256. Four
        // 3-byte entries from 254 leave two inside the palette, so that read is of 6 bytes, not
        // 12.
        EXPECT_EQ(after.size(), reads + (c.bytesRead > 0 ? 1 : 0));
        if (c.bytesRead > 0) {
            EXPECT_EQ(after.back().first, c.bytesRead);
        }
        Lines line = GetLines(handle, 1, static_cast<int32_t>(rows[0].size()));
        EXPECT_EQ(line.status, IFF_OK);
        EXPECT_EQ(line.bytes, rows[0]) << "the first line is still the first row";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// The scaled sample mode widens 15- and 16-bit entries to the full byte;
// every other mode leaves them as mode 3 widens them, and 24-bit entries
// stay as stored in every mode.
TEST_F(ReadPaletteTest, FiveBitEntriesAreScaledInTheScaledModeAlone) {
    const Bytes fiveBit = {0xFF, 0x7F, 0x10, 0x42, 0x23, 0x0D};  // 31, 31, 31; 16, 16, 16; 3, 9, 3
    // Widening by repeating the high bits gives v * 8 + v / 8, so 9 becomes 72 + 1 = 73.
    const Bytes replicated = Palette(0, {{251, 251, 251}, {130, 130, 130}, {24, 73, 24}});
    // Scaling gives v * 255 / 31 rounded to nearest: 16 gives 131.6, hence 132, and 3 gives 24.7,
    // hence 25. Full intensity reaches 255 here but only 251 above.
    const Bytes scaled = Palette(0, {{255, 255, 255}, {132, 132, 132}, {25, 74, 25}});
    // The loop relies on the sample modes being consecutive numbers with the scaled one last.
    for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
        for (uint8_t entryBits : {uint8_t{15}, uint8_t{16}, uint8_t{24}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << int(entryBits) << "-bit entries");
            const Bytes map = entryBits == 24 ? Bytes{0xFF, 0x7F, 0x10} : fiveBit;
            MemoryFile file(BuildTga(Mapped(entryBits, 0, map)));
            int32_t handle = OpenForReading(file);
            ASSERT_GT(handle, 0);
            // The mode has to be set before the palette is requested, since the entries are
            // widened during the request.
            ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, mode, 0, nullptr), IFF_OK);
            Bytes palette;
            EXPECT_EQ(ReadPalette(handle, palette), IFF_OK);
            if (entryBits == 24) {
                EXPECT_EQ(palette, Palette(0, {{0x10, 0x7F, 0xFF}}));
            } else {
                EXPECT_EQ(palette, mode == IFF_SAMPLES_SCALED ? scaled : replicated);
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
        }
    }
}

TEST_F(ReadPaletteTest, AHandleOfMode3ReadsThePaletteToo) {
    MemoryFile file(BuildTga(Mapped(24, 0, {0x10, 0x20, 0x30})));
    IFFImageInfo info{};
    // OpenMemory is called directly because OpenForReading takes no mode.
    int32_t handle = OpenMemory(file, 3, &info);
    ASSERT_GT(handle, 0);
    Bytes palette;
    EXPECT_EQ(ReadPalette(handle, palette), IFF_OK);
    EXPECT_EQ(palette, Palette(0, {{0x30, 0x20, 0x10}}));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadPaletteTest, ImagesWithoutAColourMapAreRefused) {
    TgaSpec grey;
    grey.imageType = 3;
    grey.pixelDepth = 8;
    // The header declares a map here, so the refusal has to come from the image type and not from
    // a missing map.
    TgaSpec trueColourWithMap;
    trueColourWithMap.colorMapType = 1;
    trueColourWithMap.mapLength = 2;
    trueColourWithMap.mapEntryBits = 24;
    // The next two specs differ in one field: this one says there is no map, while the other says
    // there is one but gives it no entries.
    TgaSpec mappedNoMap = Mapped(24, 0, {});
    mappedNoMap.colorMapType = 0;
    TgaSpec mappedEmptyMap = Mapped(24, 0, {});
    TgaSpec greyAlpha;
    greyAlpha.imageType = 11;
    greyAlpha.pixelDepth = 16;
    const struct {
        const char *name;
        TgaSpec spec;
    } cases[] = {
        {"grey", grey},
        {"true colour with a map", trueColourWithMap},
        {"colour-mapped without a map", mappedNoMap},
        {"colour-mapped with an empty map", mappedEmptyMap},
        {"grey with alpha", greyAlpha},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(BuildTga(c.spec));
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        const size_t calls = file.calls.size();
        Bytes palette;
        EXPECT_EQ(ReadPalette(handle, palette), IFF_ERR_UNSUPPORTED);
        EXPECT_EQ(palette, Bytes(768, kPoison)) << "the buffer is untouched";
        // The refusal is decided without a single file callback, so the file cannot have moved.
        EXPECT_EQ(file.calls.size(), calls);
        int16_t size = 0;
        // The size query is answered even on a handle that refuses the palette itself.
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE | IFFCTL_QUERY, 0, 0, &size), IFF_OK);
        EXPECT_EQ(size, 768);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ReadPaletteTest, FailuresLeaveTheBufferAndTheFileAsTheyWere) {
    Bytes map(16 * 3, 0x22);
    const struct {
        const char *name;
        Fault fault;
        int32_t status;
    } cases[] = {
        // Seeks: 1 the skip to the pixel data at open, 2 the request's seek
        // to the map.
        {"seek to the map fails", {Callback::Seek, 2}, IFF_ERR_SEEK},
        {"seek lands elsewhere", {Callback::Seek, 2, FaultKind::FixedResult, 18 + 48}, IFF_ERR_SEEK},
        {"read fails", {Callback::Read, 2}, IFF_ERR_READ},
        {"read comes short", {Callback::Read, 2, FaultKind::Short, 47}, IFF_ERR_READ},
    };
    // The map's 48 bytes follow the 18-byte header. The seek that lands elsewhere therefore
    // reports 66, the end of the map, instead of 18, and the short read is one byte under the 48
    // needed.
    const Bytes image = BuildTga(Mapped(24, 0, map));
    const auto rows = ReadAllLines(image);
    ASSERT_FALSE(rows.empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(image);
        // Faults are counted from the file's first call, the open's included, so they must be in
        // place before it. Number 2 then falls on the palette request while the open still
        // succeeds.
        file.faults = {c.fault};
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(file.position, 18 + 48);
        Bytes palette;
        EXPECT_EQ(ReadPalette(handle, palette), c.status);
        EXPECT_EQ(palette, Bytes(768, kPoison));
        // Wherever the failure left the file, the first line is the first row.
        Lines line = GetLines(handle, 1, static_cast<int32_t>(rows[0].size()));
        EXPECT_EQ(line.status, IFF_OK);
        EXPECT_EQ(line.bytes, rows[0]);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
    TgaSpec cut = Mapped(24, 0, map);
    Bytes bytes = BuildTga(cut);
    // Only 20 of the map's 48 bytes remain. The open must still succeed, and the lack shows when
    // the palette is requested.
    bytes.resize(18 + 20);  // the file ends inside its map
    MemoryFile file(bytes);
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    Bytes palette;
    EXPECT_EQ(ReadPalette(handle, palette), IFF_ERR_READ);
    EXPECT_EQ(palette, Bytes(768, kPoison));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadPaletteTest, APaletteReadBetweenLinesChangesNoLine) {
    Bytes map(4 * 3, 0x33);
    for (uint8_t type : {uint8_t{1}, uint8_t{9}}) {
        SCOPED_TRACE(int(type));
        TgaSpec spec = Mapped(24, 0, map, type);
        spec.width = 1;
        spec.height = 4;
        // In the type 9 stream the packet 0x81, 1 is a run of two pixels, which covers two rows of
        // width 1. One palette request thus comes while a packet is half used, and the rest of the
        // run must survive it.
        spec.pixels = type == 1 ? Bytes{3, 2, 1, 0} : Bytes{0x00, 3, 0x80, 2, 0x81, 1, 0x00, 0};
        Bytes sequential = BuildTga(spec);
        const auto rows = ReadAllLines(sequential);
        ASSERT_EQ(rows.size(), 4u);
        MemoryFile file(sequential);
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        Bytes palette;
        for (size_t row = 0; row < 4; ++row) {
            ASSERT_EQ(ReadPalette(handle, palette), IFF_OK);
            EXPECT_EQ(GetLines(handle, 1, 1).bytes, rows[row]) << row;
        }
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ReadPaletteTest, AFailedRequestDoesNotDisturbACompressedImage) {
    // Rows of width 200 make the packet stream longer than one refill.
    TgaSpec spec = Mapped(24, 0, Bytes(16 * 3, 0x11), 9);
    spec.width = 200;
    spec.height = 6;
    Bytes pixels(200 * 6);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The values repeat every 256 pixels while a row has 200, so the six rows start with 0,
        // 120, 240, 104, 224 and 88. A stream resumed at the wrong row cannot pass for the right
        // one.
        pixels[i] = static_cast<uint8_t>(i * 7);
    }
    spec.pixels = RawPackets(pixels, 1);
    const Bytes bytes = BuildTga(spec);
    const auto rows = ReadAllLines(bytes);
    ASSERT_EQ(rows.size(), 6u);
    MemoryFile file(bytes);
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(GetLines(handle, 1, 200).bytes, rows[0]);
    // The request's seek to the map fails.
    file.faults = {{Callback::Seek, file.CountOf(Callback::Seek) + 1}};
    Bytes palette;
    EXPECT_EQ(ReadPalette(handle, palette), IFF_ERR_SEEK);
    EXPECT_EQ(palette, Bytes(768, kPoison));
    for (size_t row = 1; row < 6; ++row) {
        Lines line = GetLines(handle, 1, 200);
        ASSERT_EQ(line.status, IFF_OK) << row;
        EXPECT_EQ(line.bytes, rows[row]) << row;
    }
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ReadPaletteTest, PaletteReadsAllocateNothing) {
    // A full 32-bit map takes 1024 bytes, more than the 768 of the caller's buffer, so it could
    // not be read there whole before conversion.
    MemoryFile file(BuildTga(Mapped(32, 0, Bytes(256 * 4, 9))));
    int32_t handle = OpenForReading(file);
    ASSERT_GT(handle, 0);
    // Taken after the open, whose own allocations are not in question here.
    const int64_t before = PlatformAllocationsMade();
    Bytes palette;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ReadPalette(handle, palette), IFF_OK);
    }
    EXPECT_EQ(PlatformAllocationsMade(), before);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
