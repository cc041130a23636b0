// Files that Pillow, ImageMagick and netpbm write, in every variant each of
// them writes that the plug-in reads, read through the tool with the pixels
// the peer itself decodes. Skipped, not passed, when the peer is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_support.h"
#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

struct PeerVariant {
    std::string name;
    Peer peer;
    int32_t channels;                  // of the source: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    int32_t colors;                    // the source's number of colours; 0 for any
    std::vector<std::string> options;  // Pillow: mode, compression, orientation; others: their options
    TgaHeader header;                  // what the peer must have written
    bool fiveBit;                      // 16-bit pixels or map entries: compared in 5 bits
};

// Failures name the variant rather than dumping its bytes.
void PrintTo(const PeerVariant &variant, std::ostream *out) {
    *out << variant.name;
}

// A variant's layouts: both compressions and, when the peer offers both,
// both origins. `options` gives the peer's arguments for a layout.
struct Layout {
    bool rle;
    bool topDown;
};

template <typename Options>
void AddLayouts(std::vector<PeerVariant> &variants, const PeerVariant &base, int imageType, bool bothOrigins,
                Options options) {
    for (const bool rle : {false, true}) {
        for (const bool topDown : {false, true}) {
            if (topDown && !bothOrigins) {
                continue;
            }
            PeerVariant variant = base;
            variant.name +=
                std::string(rle ? "_rle" : "_raw") + (bothOrigins ? (topDown ? "_top" : "_bottom") : "");
            variant.options = options(Layout{rle, topDown});
            variant.header.imageType = imageType + (rle ? 8 : 0);
            variant.header.colorMapType = imageType == 1 ? 1 : 0;
            variant.header.topDown = topDown;
            variants.push_back(variant);
        }
    }
}

// Pillow: every mode it saves as TGA, both compressions and both origins.
std::vector<PeerVariant> PillowVariants() {
    struct Mode {
        const char *mode;
        int32_t channels;
        int32_t colors;
        int imageType;
        int depth;
    };
    const Mode modes[] = {{"L", 1, 0, 3, 8},
                          {"LA", 2, 0, 3, 16},
                          {"P", 3, 40, 1, 8},
                          {"RGB", 3, 0, 2, 24},
                          {"RGBA", 4, 0, 2, 32}};
    std::vector<PeerVariant> variants;
    for (const Mode &mode : modes) {
        const PeerVariant base{mode.mode,
                               Peer::kPillow,
                               mode.channels,
                               mode.colors,
                               {},
                               {-1, -1, mode.imageType == 1 ? 24 : 0, mode.depth, false},
                               false};
        AddLayouts(variants, base, mode.imageType, true, [&mode](Layout layout) {
            return std::vector<std::string>{mode.mode, layout.rle ? "tga_rle" : "none",
                                            layout.topDown ? "1" : "-1"};
        });
    }
    return variants;
}

// ImageMagick: grey, colour-mapped, RGB at 24 and 16 bits and RGBA, both
// compressions, its default origin (bottom left) and top left.
std::vector<PeerVariant> MagickVariants() {
    struct Kind {
        const char *name;
        int32_t channels;
        int32_t colors;
        std::vector<std::string> options;
        int imageType;
        int depth;
        bool fiveBit;
    };
    const Kind kinds[] = {
        {"grey", 1, 0, {"-type", "Grayscale"}, 3, 8, false},
        {"mapped", 3, 40, {"-type", "Palette"}, 1, 8, false},
        {"rgb24", 3, 0, {"-type", "TrueColor"}, 2, 24, false},
        {"rgba32", 4, 0, {"-type", "TrueColorAlpha"}, 2, 32, false},
        {"rgb16", 3, 0, {"-type", "TrueColor", "-depth", "5"}, 2, 16, true},
    };
    std::vector<PeerVariant> variants;
    for (const Kind &kind : kinds) {
        const PeerVariant base{kind.name,
                               Peer::kMagick,
                               kind.channels,
                               kind.colors,
                               {},
                               {-1, -1, kind.imageType == 1 ? 24 : 0, kind.depth, false},
                               kind.fiveBit};
        AddLayouts(variants, base, kind.imageType, true, [&kind](Layout layout) {
            std::vector<std::string> options = kind.options;
            options.insert(options.end(), {"-compress", layout.rle ? "RLE" : "None"});
            if (layout.topDown) {
                options.insert(options.end(), {"-orient", "TopLeft"});
            }
            return options;
        });
    }
    return variants;
}

// netpbm's pamtotga: every image type it offers, run-length (its default) or
// not; it always writes the bottom row first.
std::vector<PeerVariant> NetpbmVariants() {
    struct Kind {
        const char *name;
        int32_t channels;
        int32_t colors;
        const char *option;  // empty: pamtotga chooses from the input
        int imageType;
        int mapEntryBits;
        int depth;
        bool fiveBit;
    };
    const Kind kinds[] = {
        {"mono", 1, 0, "-mono", 3, 0, 8, false},   {"grey_cmap", 1, 30, "-cmap", 1, 8, 8, false},
        {"cmap", 3, 40, "-cmap", 1, 24, 8, false}, {"cmap16", 3, 40, "-cmap16", 1, 15, 8, true},
        {"rgb", 3, 0, "-rgb", 2, 0, 24, false},    {"rgba", 4, 0, "", 2, 0, 32, false},
    };
    std::vector<PeerVariant> variants;
    for (const Kind &kind : kinds) {
        const PeerVariant base{kind.name,
                               Peer::kNetpbm,
                               kind.channels,
                               kind.colors,
                               {},
                               {-1, -1, kind.mapEntryBits, kind.depth, false},
                               kind.fiveBit};
        AddLayouts(variants, base, kind.imageType, false, [&kind](Layout layout) {
            std::vector<std::string> options;
            if (*kind.option != '\0') {
                options.emplace_back(kind.option);
            }
            if (!layout.rle) {
                options.emplace_back("-norle");
            }
            return options;
        });
    }
    return variants;
}

// The peer's TGA file of `source` in this variant.
[[nodiscard]] RunResult PeerWrites(const PeerVariant &variant, const fs::path &source, const fs::path &tga) {
    switch (variant.peer) {
        case Peer::kPillow:
            return RunProgram({kPython, kPillowScript, "write", source.string(), tga.string(),
                               variant.options[0], variant.options[1], variant.options[2]});
        case Peer::kMagick: {
            std::vector<std::string> argv = {kMagick, source.string()};
            argv.insert(argv.end(), variant.options.begin(), variant.options.end());
            argv.push_back(tga.string());
            return RunProgram(argv);
        }
        default: {
            std::vector<std::string> argv = {"/usr/bin/pamtotga"};
            argv.insert(argv.end(), variant.options.begin(), variant.options.end());
            argv.push_back(source.string());
            return RunProgram(argv, {}, {}, tga);
        }
    }
}

class PeerReadTest : public ::testing::TestWithParam<PeerVariant> {};

TEST_P(PeerReadTest, ThePluginReadsWhatThePeerDecodes) {
    const PeerVariant &variant = GetParam();
    if (!HasPeer(variant.peer)) {
        GTEST_SKIP() << PeerName(variant.peer) << " is not installed (" << PeerPackage(variant.peer) << ")";
    }
    TempFolder folder;
    std::mt19937 random(SeedOf(variant.name));
    // Wider than a packet holds, so that the peer's encoder has to split rows.
    const Pixels source = RunnyPixels(random, 150, 6, variant.channels, variant.colors);
    WritePnm(folder / "source.pam", source, true);
    const fs::path tga = folder / "peer.tga";
    const RunResult written = PeerWrites(variant, folder / "source.pam", tga);
    ASSERT_EQ(written.exitStatus, 0) << written.err;

    const TgaHeader header = ReadTgaHeader(tga);
    EXPECT_EQ(header.imageType, variant.header.imageType);
    EXPECT_EQ(header.colorMapType, variant.header.colorMapType);
    if (variant.header.colorMapType != 0) {
        EXPECT_EQ(header.mapEntryBits, variant.header.mapEntryBits);
    }
    EXPECT_EQ(header.pixelDepth, variant.header.pixelDepth);
    EXPECT_EQ(header.topDown, variant.header.topDown);

    Pixels peerView;
    ASSERT_TRUE(PeerDecodes(variant.peer, tga, "TGA", folder, peerView));
    // The peer decodes what it was given, or the same upside down: the comparison below is not an empty one.
    const Pixels given = variant.fiveBit ? AsFiveBit(source) : AsRgba(source);
    const Pixels seen = variant.fiveBit ? AsFiveBit(peerView) : AsRgba(peerView);
    const int tolerance = variant.fiveBit ? 2 : 0;
    EXPECT_TRUE(Near(seen, given, tolerance) || Near(seen, Flipped(given), tolerance));

    const RunResult converted =
        RunProgram({kTool, "convert", tga.string(), (folder / "plugin.pam").string()});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const Pixels pluginView = ReadPnm(folder / "plugin.pam");
    ASSERT_FALSE(pluginView.samples.empty());
    EXPECT_EQ(variant.fiveBit ? AsFiveBit(pluginView) : AsRgba(pluginView), seen);

    const RunResult checked = RunProgram({kTool, "check", tga.string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.out;
    const RunResult info = RunProgram({kTool, "info", "--json", tga.string()});
    EXPECT_NE(info.out.find(std::string("\"compression\": \"") + (header.imageType >= 9 ? "rle" : "none")),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(std::string("\"bottomUp\": ") + (header.topDown ? "false" : "true")),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(std::string("\"origin\": \"") + (header.topDown ? "top-left" : "bottom-left")),
              std::string::npos)
        << info.out;
}

std::string VariantName(const ::testing::TestParamInfo<PeerVariant> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Pillow, PeerReadTest, ::testing::ValuesIn(PillowVariants()), VariantName);
INSTANTIATE_TEST_SUITE_P(ImageMagick, PeerReadTest, ::testing::ValuesIn(MagickVariants()), VariantName);
INSTANTIATE_TEST_SUITE_P(Netpbm, PeerReadTest, ::testing::ValuesIn(NetpbmVariants()), VariantName);

// Pillow's image ID field and palette, as info reports them.
TEST(PeerReadFieldsTest, PillowsIdFieldAndColourMapAreReported) {
    if (!HasPeer(Peer::kPillow)) {
        GTEST_SKIP() << "Pillow is not installed (python3-pil)";
    }
    TempFolder folder;
    std::mt19937 random(SeedOf("Pillow's fields"));
    const Pixels source = RunnyPixels(random, 12, 3, 3, 9);
    WritePnm(folder / "source.pam", source, true);
    const fs::path tga = folder / "pillow.tga";
    const RunResult written = RunProgram({kPython, kPillowScript, "write", (folder / "source.pam").string(),
                                          tga.string(), "P", "tga_rle", "-1", "written by \"Pillow\""});
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    const RunResult info = RunProgram({kTool, "info", tga.string()});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.out,
              tga.string() +
                  ": 12 x 3, colour-mapped, 8 bits per sample, run-length compressed, stored bottom row "
                  "first, colour map of " +
                  std::to_string(DistinctColours(source)) +
                  " entries of 24 bits from entry 0, origin bottom-left, 0 attribute bits, ID "
                  "\"written by \\\"Pillow\\\"\"\n");
}

// Pillow also writes bilevel images as 1-bit grey, a depth the plug-in refuses.
TEST(PeerReadRefusalTest, PillowBilevelIsRefusedAsAHeaderTheReaderDoesNotAccept) {
    if (!HasPeer(Peer::kPillow)) {
        GTEST_SKIP() << "Pillow is not installed (python3-pil)";
    }
    TempFolder folder;
    std::mt19937 random(7);
    WritePnm(folder / "source.pam", RunnyPixels(random, 20, 4, 1, 2), true);
    const fs::path tga = folder / "bilevel.tga";
    const RunResult written = RunProgram(
        {kPython, kPillowScript, "write", (folder / "source.pam").string(), tga.string(), "1", "none", "1"});
    ASSERT_EQ(written.exitStatus, 0) << written.err;
    ASSERT_EQ(ReadTgaHeader(tga).pixelDepth, 1);
    const RunResult checked = RunProgram({kTool, "check", tga.string()});
    EXPECT_EQ(checked.exitStatus, 1);
    EXPECT_EQ(checked.out, tga.string() + ": FAILED: opening for reading: file header not acceptable\n");
}

}  // namespace
}  // namespace tgaiff::tool::test
