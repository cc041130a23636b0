// Files the tool writes through the plug-in, in every TGA variant it writes,
// and its PNG files, decoded by the peers with the pixels the host gave.
// (Pillow's reading of the plug-in's TGA files is tested beside the plug-in,
// but for grey with alpha, which the tool writes from grey input with alpha.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_support.h"
#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

// One kind of image the tool writes, and how its source is made.
struct WrittenKind {
    std::string name;
    int32_t channels;  // of the source
    int32_t colors;    // 0 for any
    int32_t maxValue;  // 31: 5-bit samples, for 16-bit pixels
    std::vector<std::string> options;
    int imageType;  // the uncompressed TGA image type the tool must write
    int depth;
};

const WrittenKind kTgaKinds[] = {
    {"grey", 1, 0, 255, {}, 3, 8},    {"mapped", 3, 40, 255, {"--palette"}, 1, 8},
    {"rgb24", 3, 0, 255, {}, 2, 24},  {"rgb16", 3, 0, 31, {"--rgb16"}, 2, 16},
    {"rgba32", 4, 0, 255, {}, 2, 32}, {"grey_alpha16", 2, 0, 255, {}, 3, 16},
};

// ImageMagick 6 and netpbm read every 16-bit pixel as 5-bit red, green and
// blue, grey ones too, so of these peers Pillow and stb_image alone read
// grey with alpha.
[[nodiscard]] bool TestedWith(Peer peer, const WrittenKind &kind) {
    if (kind.channels == 2) {
        return peer == Peer::kPillow || peer == Peer::kStb;
    }
    return peer != Peer::kPillow;
}

// How the rows are stored, and what comes before them: the options that ask for it.
struct Storage {
    std::vector<std::string> options;
    bool rle;
    bool bottomUp;
    const char *suffix;
};

// --rle gives the shortest packets, --standard-packets the plug-in's standard rule.
const Storage kStorages[] = {
    {{}, false, false, "_raw"},
    {{"--rle"}, true, false, "_rle"},
    {{"--standard-packets"}, true, false, "_standard_rle"},
    {{"--bottom-up"}, false, true, "_raw_bottom_up"},
    {{"--rle", "--bottom-up"}, true, true, "_rle_bottom_up"},
    // A 40-byte ID field and no map start a file with 28 00, which a reader
    // that guesses formats from the first bytes may take for a bitmap header.
    {{"--id", std::string(40, 'i')}, false, false, "_raw_id40"},
};

struct TgaCase {
    WrittenKind kind;
    Storage storage;
    Peer peer;
    std::string name;
};

void PrintTo(const TgaCase &tgaCase, std::ostream *out) {
    *out << tgaCase.name;
}

std::vector<TgaCase> TgaCases() {
    std::vector<TgaCase> cases;
    for (const Peer peer : {Peer::kPillow, Peer::kMagick, Peer::kNetpbm, Peer::kStb}) {
        for (const WrittenKind &kind : kTgaKinds) {
            if (!TestedWith(peer, kind)) {
                continue;
            }
            for (const Storage &storage : kStorages) {
                cases.push_back(
                    {kind, storage, peer, std::string(PeerName(peer)) + "_" + kind.name + storage.suffix});
            }
        }
    }
    return cases;
}

class PeerDecodesWrittenTgaTest : public ::testing::TestWithParam<TgaCase> {};

TEST_P(PeerDecodesWrittenTgaTest, WithThePixelsTheHostGave) {
    const TgaCase &tgaCase = GetParam();
    if (!HasPeer(tgaCase.peer)) {
        GTEST_SKIP() << PeerName(tgaCase.peer) << " is not installed (" << PeerPackage(tgaCase.peer) << ")";
    }
    const WrittenKind &kind = tgaCase.kind;
    TempFolder folder;
    std::mt19937 random(SeedOf(tgaCase.name));
    const Pixels source = RunnyPixels(random, 150, 6, kind.channels, kind.colors, kind.maxValue);
    const bool alpha = kind.channels == 2 || kind.channels == 4;
    const fs::path input = folder / (alpha ? "source.pam" : kind.channels == 1 ? "source.pgm" : "source.ppm");
    WritePnm(input, source, alpha);
    const fs::path tga = folder / "written.tga";
    std::vector<std::string> argv = {kTool, "convert", input.string(), tga.string()};
    argv.insert(argv.end(), kind.options.begin(), kind.options.end());
    argv.insert(argv.end(), tgaCase.storage.options.begin(), tgaCase.storage.options.end());
    const RunResult converted = RunProgram(argv);
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;

    const TgaHeader header = ReadTgaHeader(tga);
    EXPECT_EQ(header.imageType, kind.imageType + (tgaCase.storage.rle ? 8 : 0));
    EXPECT_EQ(header.pixelDepth, kind.depth);
    EXPECT_EQ(header.topDown, !tgaCase.storage.bottomUp);

    Pixels decoded;
    ASSERT_TRUE(PeerDecodes(tgaCase.peer, tga, "TGA", folder, decoded));
    if (kind.maxValue == 31) {
        EXPECT_EQ(AsFiveBit(decoded), AsFiveBit(source));
    } else {
        EXPECT_EQ(AsRgba(decoded), AsRgba(source));
    }
}

std::string TgaCaseName(const ::testing::TestParamInfo<TgaCase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerDecodesWrittenTgaTest, ::testing::ValuesIn(TgaCases()), TgaCaseName);

// Pillow reports the fields the tool wrote: the ID field, the orientation
// and a colour map as long as the palette.
TEST(PeerFieldsTest, PillowReportsTheIdFieldOrientationAndMapLength) {
    if (!HasPeer(Peer::kPillow)) {
        GTEST_SKIP() << "Pillow is not installed (python3-pil)";
    }
    TempFolder folder;
    std::mt19937 random(SeedOf("Pillow fields"));
    const Pixels source = RunnyPixels(random, 30, 4, 3, 7);
    const std::string entries = std::to_string(DistinctColours(source));
    WritePnm(folder / "source.ppm", source, false);
    struct FieldsCase {
        std::vector<std::string> options;
        std::string described;  // what Pillow prints
    };
    const FieldsCase cases[] = {
        {{"--palette", "--bottom-up", "--id", "made by tgaiff"},
         "orientation -1\nid_section 6d61646520627920746761696666\npalette " + entries + "\n"},
        {{"--palette", "--rle"}, "orientation 1\nid_section \npalette " + entries + "\n"},
        {{"--rle", "--bottom-up", "--id", "\x01 \xff"}, "orientation -1\nid_section 0120ff\npalette 0\n"},
    };
    for (const FieldsCase &fields : cases) {
        SCOPED_TRACE(fields.described);
        const fs::path tga = folder / "written.tga";
        std::vector<std::string> argv = {kTool, "convert", (folder / "source.ppm").string(), tga.string()};
        argv.insert(argv.end(), fields.options.begin(), fields.options.end());
        const RunResult converted = RunProgram(argv);
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        const RunResult described = RunProgram({kPython, kPillowScript, "describe", tga.string()});
        EXPECT_EQ(described.exitStatus, 0) << described.err;
        EXPECT_EQ(described.out, fields.described);
        Pixels decoded;
        ASSERT_TRUE(PeerDecodes(Peer::kPillow, tga, "TGA", folder, decoded));
        EXPECT_EQ(AsRgba(decoded), AsRgba(source));
    }
}

// TGA files converted to PNG by the tool, palette kept, 16-bit pixels as
// 5-bit samples widened to 8, alpha kept.
struct PngCase {
    std::string name;
    int32_t channels;
    int32_t colors;
    int32_t maxValue;
    std::vector<std::string> tgaOptions;  // how the TGA source is made from Netpbm; empty for RGBA
    int pngColorType;                     // 0 grey, 2 RGB, 3 palette, 6 RGBA
    Peer peer;
};

void PrintTo(const PngCase &pngCase, std::ostream *out) {
    *out << pngCase.name;
}

std::vector<PngCase> PngCases() {
    const PngCase kinds[] = {
        {"grey", 1, 0, 255, {}, 0, Peer::kPillow},
        {"mapped", 3, 40, 255, {"--palette", "--rle"}, 3, Peer::kPillow},
        {"rgb24", 3, 0, 255, {"--rle"}, 2, Peer::kPillow},
        {"rgb16", 3, 0, 31, {"--rgb16"}, 2, Peer::kPillow},
        {"rgba32", 4, 0, 255, {}, 6, Peer::kPillow},
    };
    std::vector<PngCase> cases;
    for (const Peer peer : {Peer::kPillow, Peer::kMagick}) {
        for (PngCase kind : kinds) {
            kind.peer = peer;
            kind.name = std::string(PeerName(peer)) + "_" + kind.name;
            cases.push_back(kind);
        }
    }
    return cases;
}

class PeerDecodesWrittenPngTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PeerDecodesWrittenPngTest, WithThePixelsOfTheTga) {
    const PngCase &pngCase = GetParam();
    if (!HasPeer(pngCase.peer)) {
        GTEST_SKIP() << PeerName(pngCase.peer) << " is not installed (" << PeerPackage(pngCase.peer) << ")";
    }
    TempFolder folder;
    std::mt19937 random(SeedOf(pngCase.name));
    const Pixels source = RunnyPixels(random, 70, 9, pngCase.channels, pngCase.colors, pngCase.maxValue);
    const fs::path tga = folder / "source.tga";
    if (pngCase.channels == 4) {
        WriteRgbaTga(tga, source);
    } else {
        const fs::path input = folder / (pngCase.channels == 1 ? "source.pgm" : "source.ppm");
        WritePnm(input, source, false);
        std::vector<std::string> argv = {kTool, "convert", input.string(), tga.string()};
        argv.insert(argv.end(), pngCase.tgaOptions.begin(), pngCase.tgaOptions.end());
        const RunResult made = RunProgram(argv);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    const fs::path png = folder / "written.png";
    const RunResult converted = RunProgram({kTool, "convert", tga.string(), png.string()});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::vector<uint8_t> bytes = ReadBytes(png);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], pngCase.pngColorType) << "the PNG colour type";

    Pixels decoded;
    ASSERT_TRUE(PeerDecodes(pngCase.peer, png, "PNG", folder, decoded));
    if (pngCase.maxValue == 31) {
        EXPECT_EQ(AsFiveBit(decoded), AsFiveBit(source));
    } else {
        EXPECT_EQ(AsRgba(decoded), AsRgba(source));
    }
}

std::string PngCaseName(const ::testing::TestParamInfo<PngCase> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerDecodesWrittenPngTest, ::testing::ValuesIn(PngCases()), PngCaseName);

}  // namespace
}  // namespace tgaiff::tool::test
