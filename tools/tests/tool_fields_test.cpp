// A TGA file's own fields through the tool: convert --bottom-up and --id,
// colour maps as long as the palette, bottom-up input turned the right way
// up, info's report of the header, the ID field and the extension area, and
// what a plug-in older than those requests gets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

RunResult Tool(const TempFolder &folder, const std::vector<std::string> &arguments,
               const std::string &inFile = {}) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder.path(), {}, {}, inFile.empty() ? fs::path() : folder / inFile);
}

// A TGA file put together byte by byte: the header's fields, the ID field,
// the colour map and the pixels as stored, then, for an attributes type of 0
// or more, a TGA 2.0 extension area and the footer that points to it.
struct TgaParts {
    uint8_t imageType = 2;
    uint8_t colorMapType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::string id;
    std::vector<uint8_t> map;
    std::vector<uint8_t> pixels;
    int attributesType = -1;
};

void PutWord(std::vector<uint8_t> &bytes, uint32_t value, int size) {
    for (int at = 0; at < size; ++at) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * at)));
    }
}

std::vector<uint8_t> Assemble(const TgaParts &parts) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(parts.id.size()), parts.colorMapType, parts.imageType};
    PutWord(bytes, parts.mapFirst, 2);
    PutWord(bytes, parts.mapLength, 2);
    bytes.push_back(parts.mapEntryBits);
    PutWord(bytes, 0, 4);
    PutWord(bytes, parts.width, 2);
    PutWord(bytes, parts.height, 2);
    bytes.insert(bytes.end(), {parts.depth, parts.descriptor});
    bytes.insert(bytes.end(), parts.id.begin(), parts.id.end());
    bytes.insert(bytes.end(), parts.map.begin(), parts.map.end());
    bytes.insert(bytes.end(), parts.pixels.begin(), parts.pixels.end());
    if (parts.attributesType >= 0) {
        const auto offset = static_cast<uint32_t>(bytes.size());
        std::vector<uint8_t> area(495, 0);
        area[0] = 495 & 0xFF;  // the area's own size comes first
        area[1] = 495 >> 8;
        area[494] = static_cast<uint8_t>(parts.attributesType);
        bytes.insert(bytes.end(), area.begin(), area.end());
        PutWord(bytes, offset, 4);
        PutWord(bytes, 0, 4);  // no developer directory
        const std::string signature = "TRUEVISION-XFILE.";
        bytes.insert(bytes.end(), signature.begin(), signature.end());
        bytes.push_back(0);
    }
    return bytes;
}

// The files info is asked about: every origin, a map on a colour-mapped and
// on a true-colour image, an ID field with bytes that need escaping, and an
// extension area.
void WriteFieldFiles(const TempFolder &folder) {
    TgaParts mapped;
    mapped.imageType = 1;
    mapped.colorMapType = 1;
    mapped.mapFirst = 2;
    mapped.mapLength = 3;
    mapped.mapEntryBits = 16;
    mapped.map = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};
    mapped.width = 2;
    mapped.height = 2;
    mapped.depth = 8;
    mapped.descriptor = 0x30;
    mapped.id = std::string("a\"b\\\x01\xff", 6);
    mapped.pixels = {0, 1, 2, 1};
    WriteBytes(folder / "mapped.tga", Assemble(mapped));

    TgaParts alpha;
    alpha.depth = 32;
    alpha.descriptor = 0x08;
    alpha.pixels = {1, 2, 3, 4};
    alpha.attributesType = 3;
    WriteBytes(folder / "alpha.tga", Assemble(alpha));

    TgaParts carried;
    carried.colorMapType = 1;
    carried.mapLength = 2;
    carried.mapEntryBits = 24;
    carried.map = {1, 2, 3, 4, 5, 6};
    carried.descriptor = 0x11;
    carried.pixels = {7, 8, 9};
    WriteBytes(folder / "carried.tga", Assemble(carried));

    TgaParts grey;
    grey.imageType = 11;
    grey.depth = 8;
    grey.width = 4;
    grey.descriptor = 0x20;
    grey.id = "tgaiff";
    grey.pixels = {0x83, 9};
    WriteBytes(folder / "grey.tga", Assemble(grey));

    TgaParts greyAlpha;
    greyAlpha.imageType = 3;
    greyAlpha.depth = 16;
    greyAlpha.descriptor = 0x28;
    greyAlpha.pixels = {200, 100};
    WriteBytes(folder / "grey-alpha.tga", Assemble(greyAlpha));
}

TEST(ToolInfoFieldsTest, ReportsTheHeaderTheIdFieldAndTheExtensionArea) {
    TempFolder folder;
    WriteFieldFiles(folder);
    const RunResult text =
        Tool(folder, {"info", "mapped.tga", "alpha.tga", "carried.tga", "grey.tga", "grey-alpha.tga"});
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(
        text.out,
        "mapped.tga: 2 x 2, colour-mapped, 8 bits per sample, uncompressed, stored top row first, colour "
        "map of 3 entries of 16 bits from entry 2, origin top-right, 0 attribute bits, ID "
        "\"a\\\"b\\\\\\x01\\xff\"\n"
        "alpha.tga: 1 x 1, RGB with alpha, 8 bits per sample, uncompressed, stored bottom row first, "
        "origin bottom-left, 8 attribute bits, extension area with attributes type 3 (alpha)\n"
        "carried.tga: 1 x 1, RGB, 8 bits per sample, uncompressed, stored bottom row first, colour map "
        "of 2 entries of 24 bits from entry 0, origin bottom-right, 1 attribute bit\n"
        "grey.tga: 4 x 1, grey, 8 bits per sample, run-length compressed, stored top row first, origin "
        "top-left, 0 attribute bits, ID \"tgaiff\"\n"
        "grey-alpha.tga: 1 x 1, grey with alpha, read as RGB with alpha, 8 bits per sample, uncompressed, "
        "stored top row first, origin top-left, 8 attribute bits\n");

    const RunResult json = Tool(folder, {"info", "--json", "mapped.tga", "alpha.tga"});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(
        json.out,
        "[\n"
        "  {\"file\": \"mapped.tga\", \"width\": 2, \"height\": 2, \"colorType\": \"palette\", "
        "\"bitsPerSample\": 8, \"compression\": \"none\", \"bottomUp\": false, \"paletteEntries\": 256, "
        "\"origin\": \"top-right\", \"attributeBits\": 0, \"colorMap\": {\"firstEntry\": 2, \"length\": "
        "3, \"entrySize\": 16}, \"imageId\": \"a\\\"b\\\\\\u0001\\u00ff\", \"attributesType\": null},\n"
        "  {\"file\": \"alpha.tga\", \"width\": 1, \"height\": 1, \"colorType\": \"rgba\", "
        "\"bitsPerSample\": 8, \"compression\": \"none\", \"bottomUp\": true, \"paletteEntries\": 0, "
        "\"origin\": \"bottom-left\", \"attributeBits\": 8, \"colorMap\": null, \"imageId\": \"\", "
        "\"attributesType\": 3}\n"
        "]\n");

    // The extension area is found from the end of a file held in memory too.
    const RunResult piped = Tool(folder, {"info", "-"}, "alpha.tga");
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.out,
              "-: 1 x 1, RGB with alpha, 8 bits per sample, uncompressed, stored bottom row first, origin "
              "bottom-left, 8 attribute bits, extension area with attributes type 3 (alpha)\n");
}

// A JSON reader takes the ID field's string and gives back its bytes.
TEST(ToolInfoFieldsTest, TheJsonIdFieldHoldsTheBytesOfTheFile) {
    if (!fs::exists(kPython)) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    TempFolder folder;
    WriteFieldFiles(folder);
    const RunResult json = Tool(folder, {"info", "--json", "mapped.tga", "grey.tga"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    WriteBytes(folder / "info.json", std::vector<uint8_t>(json.out.begin(), json.out.end()));
    const RunResult ids = RunProgram({kPython, "-c",
                                      "import json, sys\n"
                                      "for entry in json.load(open(sys.argv[1], encoding='utf-8')):\n"
                                      "    print(entry['imageId'].encode('latin-1').hex())\n",
                                      (folder / "info.json").string()});
    EXPECT_EQ(ids.exitStatus, 0) << ids.err;
    EXPECT_EQ(ids.out, "6122625c01ff\n" + std::string("746761696666\n"));
}

[[nodiscard]] std::string HexOf(const std::string &bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Names that are not UTF-8 still give valid UTF-8 JSON, from which
// os.fsencode gives back each name's bytes; UTF-8 names pass unchanged.
TEST(ToolInfoFieldsTest, TheJsonFileNamesAreValidUtf8AndGiveBackTheirBytes) {
    if (!fs::exists(kPython)) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    TempFolder folder;
    WriteFieldFiles(folder);
    const std::vector<uint8_t> grey = ReadBytes(folder / "grey.tga");
    const std::string names[] = {
        "caf\xc3\xa9 \xf0\x9f\x98\x80.tga",  // UTF-8 of two and four bytes
        "\xff\xfe.tga",                      // bytes no UTF-8 sequence starts with
        "cut \xe2\x82.tga",                  // a sequence that the next byte cuts short
        "overlong \xc0\xaf.tga",             // an overlong "/"
        "surrogate \xed\xa0\x80.tga",        // an encoded surrogate
        "past \xf4\x90\x80\x80.tga",         // above U+10FFFF
    };
    std::vector<std::string> arguments = {"info", "--json"};
    std::string expected;
    for (const std::string &name : names) {
        WriteBytes(folder / name, grey);
        arguments.push_back(name);
        expected += HexOf(name) + "\n";
    }
    // A missing file's error object holds its name the same way.
    arguments.push_back("missing \xff.tga");
    expected += HexOf("missing \xff.tga") + "\n";
    const RunResult json = Tool(folder, arguments);
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_NE(json.out.find("\"caf\xc3\xa9 \xf0\x9f\x98\x80.tga\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"\\udcff\\udcfe.tga\""), std::string::npos) << json.out;
    WriteBytes(folder / "info.json", std::vector<uint8_t>(json.out.begin(), json.out.end()));
    // Strict UTF-8 first: json.loads alone lets lone surrogates in raw bytes pass.
    const RunResult decoded = RunProgram({kPython, "-c",
                                          "import json, os, sys\n"
                                          "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                                          "for entry in json.loads(text):\n"
                                          "    print(os.fsencode(entry['file']).hex())\n",
                                          (folder / "info.json").string()});
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.out, expected);
}

// One way the tool writes a file, and every byte the file must start with.
struct LayoutCase {
    std::string name;
    Pixels source;
    std::vector<std::string> options;
    std::vector<uint8_t> start;  // header, ID field, colour map and, where uncompressed, the pixels
    bool whole;                  // the file holds `start` and nothing else
};

std::vector<uint8_t> Concatenated(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t> &part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Three colours in four pixels: red, green / blue, red.
Pixels ThreeColours() {
    return Pixels{2, 2, 3, 255, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0}};
}

std::vector<LayoutCase> LayoutCases() {
    const Pixels grey{5, 3, 1, 255, {10, 10, 10, 10, 20, 30, 40, 50, 60, 70, 80, 80, 80, 90, 100}};
    const Pixels greyAlpha{2, 2, 2, 255, {10, 255, 20, 128, 30, 0, 30, 0}};
    const std::string longest(255, 'z');
    return {
        {"grey_bottom_up",
         grey,
         {"--bottom-up"},
         Concatenated({{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 8, 0x00},
                       {80, 80, 80, 90, 100, 30, 40, 50, 60, 70, 10, 10, 10, 10, 20}}),
         true},
        {"mapped_bottom_up_with_id",
         ThreeColours(),
         {"--palette", "--bottom-up", "--id", "hi"},
         Concatenated({{2, 1, 1, 0, 0, 3, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x00},
                       {'h', 'i'},
                       {0, 0, 255, 0, 255, 0, 255, 0, 0},
                       {2, 0, 0, 1}}),
         false},
        {"rgb_rle_longest_id",
         ThreeColours(),
         {"--rle", "--id", longest},
         Concatenated({{255, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20},
                       std::vector<uint8_t>(longest.begin(), longest.end())}),
         false},
        {"grey_alpha_rle_bottom_up",
         greyAlpha,
         {"--rle", "--bottom-up"},
         {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0x08},
         false},
        {"mapped_rle_top_down",
         ThreeColours(),
         {"--palette", "--rle"},
         Concatenated(
             {{0, 1, 9, 0, 0, 3, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20}, {0, 0, 255, 0, 255, 0, 255, 0, 0}}),
         false},
    };
}

void PrintTo(const LayoutCase &layout, std::ostream *out) {
    *out << layout.name;
}

class ToolLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ToolLayoutTest, ConvertWritesTheFileAskedAndReadsItBackTheRightWayUp) {
    const LayoutCase &layout = GetParam();
    TempFolder folder;
    const bool alpha = layout.source.channels == 2;
    const std::string source = alpha                         ? "source.pam"
                               : layout.source.channels == 1 ? "source.pgm"
                                                             : "source.ppm";
    WritePnm(folder / source, layout.source, alpha);
    std::vector<std::string> arguments = {"convert", source, "out.tga"};
    arguments.insert(arguments.end(), layout.options.begin(), layout.options.end());
    const RunResult converted = Tool(folder, arguments);
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const std::vector<uint8_t> bytes = ReadBytes(folder / "out.tga");
    ASSERT_GE(bytes.size(), layout.start.size());
    EXPECT_EQ(
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(layout.start.size())),
        layout.start);
    if (layout.whole) {
        EXPECT_EQ(bytes.size(), layout.start.size());
    }

    const std::string back = alpha ? "back.pam" : source == "source.pgm" ? "back.pgm" : "back.ppm";
    const RunResult returned = Tool(folder, {"convert", "out.tga", back});
    ASSERT_EQ(returned.exitStatus, 0) << returned.err;
    // Grey with alpha reads back as RGBA.
    EXPECT_EQ(AsRgba(ReadPnm(folder / back)), AsRgba(layout.source));
}

std::string LayoutName(const ::testing::TestParamInfo<LayoutCase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ToolLayoutTest, ::testing::ValuesIn(LayoutCases()), LayoutName);

// A colour map holds the palette's entries, as many as the image has colours.
TEST(ToolColourMapTest, HoldsAsManyEntriesAsThePalette) {
    TempFolder folder;
    std::mt19937 random(SeedOf("map length"));
    for (const int32_t colors : {1, 2, 77, 256}) {
        SCOPED_TRACE(colors);
        const Pixels source = RunnyPixels(random, 40, 20, 3, colors);
        WritePnm(folder / "source.ppm", source, false);
        for (const char *packets : {"--standard-packets", "--rle"}) {
            ASSERT_EQ(Tool(folder, {"convert", "source.ppm", "mapped.tga", "--palette", packets}).exitStatus,
                      0);
            const std::vector<uint8_t> bytes = ReadBytes(folder / "mapped.tga");
            ASSERT_GE(bytes.size(), 18u);
            EXPECT_EQ(bytes[5] | bytes[6] << 8, static_cast<int>(DistinctColours(source)));
            // Through PNG and back to TGA: the same palette, the same file.
            ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "mapped.png"}).exitStatus, 0);
            ASSERT_EQ(Tool(folder, {"convert", "mapped.png", "again.tga", packets}).exitStatus, 0);
            EXPECT_EQ(ReadBytes(folder / "again.tga"), bytes);
            ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "back.ppm"}).exitStatus, 0);
            EXPECT_EQ(ReadPnm(folder / "back.ppm"), source);
        }
    }
}

// Files stored bottom row first, made by hand, come out the right way up in
// every output, and as TGA files of either origin.
TEST(ToolBottomUpTest, InputStoredBottomRowFirstKeepsItsPicture) {
    TempFolder folder;
    const Pixels picture{3, 2, 3, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
    // The bottom row first, each pixel blue, green, red.
    const std::vector<uint8_t> bottomRow = {12, 11, 10, 15, 14, 13, 18, 17, 16};
    const std::vector<uint8_t> topRow = {3, 2, 1, 6, 5, 4, 9, 8, 7};
    TgaParts raw;
    raw.width = 3;
    raw.height = 2;
    raw.pixels = Concatenated({bottomRow, topRow});
    WriteBytes(folder / "raw.tga", Assemble(raw));
    TgaParts rle = raw;
    rle.imageType = 10;
    rle.pixels = Concatenated({{2}, bottomRow, {2}, topRow});
    WriteBytes(folder / "rle.tga", Assemble(rle));

    for (const std::string input : {"raw.tga", "rle.tga"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(Tool(folder, {"convert", input, "direct.ppm"}).exitStatus, 0);
        EXPECT_EQ(ReadPnm(folder / "direct.ppm"), picture);
        ASSERT_EQ(Tool(folder, {"convert", input, "via.png"}).exitStatus, 0);
        ASSERT_EQ(Tool(folder, {"convert", "via.png", "png.tga"}).exitStatus, 0);
        ASSERT_EQ(Tool(folder, {"convert", "png.tga", "png.ppm"}).exitStatus, 0);
        EXPECT_EQ(ReadPnm(folder / "png.ppm"), picture);
        // TGA to TGA: top row first unless asked, the picture the same either way.
        ASSERT_EQ(Tool(folder, {"convert", input, "top.tga"}).exitStatus, 0);
        EXPECT_EQ(
            ReadBytes(folder / "top.tga"),
            Concatenated({{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20}, topRow, bottomRow}));
        ASSERT_EQ(Tool(folder, {"convert", input, "bottom.tga", "--bottom-up"}).exitStatus, 0);
        EXPECT_EQ(ReadBytes(folder / "bottom.tga"), Assemble(raw));
    }
}

// An older plug-in refuses the new requests as unknown: what the user asked
// for fails in words that say why, and what the tool adds on its own is
// left out.
TEST(ToolOlderPluginTest, RefusesWhatItCannotDoInPlainWords) {
    TempFolder folder;
    WriteFieldFiles(folder);
    const std::string older = std::string("--plugin=") + TGAIFF_OLDER_PLUGIN;
    const RunResult info = Tool(folder, {"info", older, "mapped.tga", "grey.tga"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(
        info.out,
        "mapped.tga: 2 x 2, colour-mapped, 8 bits per sample, uncompressed, stored top row first, palette "
        "of 256 entries\n"
        "grey.tga: 4 x 1, grey, 8 bits per sample, run-length compressed, stored top row first\n");
    EXPECT_EQ(info.err,
              "tgaiff: the plug-in '" + std::string(TGAIFF_OLDER_PLUGIN) +
                  "' is older than this tgaiff: the origin, colour map, attribute bits, ID field and "
                  "extension area are left out\n");

    WritePnm(folder / "colours.ppm", ThreeColours(), false);
    const RunResult mapped = Tool(folder, {"convert", older, "colours.ppm", "mapped.tga", "--palette"});
    ASSERT_EQ(mapped.exitStatus, 0) << mapped.err;
    const std::vector<uint8_t> bytes = ReadBytes(folder / "mapped.tga");
    ASSERT_EQ(bytes.size(), 18u + 768u + 4u);
    EXPECT_EQ(bytes[5] | bytes[6] << 8, 256);
    ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "back.ppm"}).exitStatus, 0);
    EXPECT_EQ(ReadPnm(folder / "back.ppm"), ThreeColours());

    struct Refusal {
        std::vector<std::string> options;
        std::string step;
    };
    const Refusal refusals[] = {{{"--bottom-up"}, "storing the bottom row first"},
                                {{"--id", "x"}, "writing the image ID field"}};
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.step);
        std::vector<std::string> arguments = {"convert", older, "colours.ppm", "refused.tga"};
        arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
        const RunResult refused = Tool(folder, arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err,
                  "tgaiff: refused.tga: " + refusal.step +
                      ": the plug-in does not know this request: it is older than this tgaiff\n");
        EXPECT_FALSE(fs::exists(folder / "refused.tga"));
    }
}

}  // namespace
}  // namespace tgaiff::tool::test
