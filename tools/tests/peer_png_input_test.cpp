// PNG files that ImageMagick writes, in the layouts libpng hands over
// differently (grey of 1 to 8 bits, palettes of 4 and 8 bits, interlacing,
// 16-bit samples, transparency), converted to TGA by the tool with the
// pixels ImageMagick decodes from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_support.h"
#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

struct PngInput {
    std::string name;
    int32_t channels;  // of the source
    int32_t colors;
    std::vector<std::string> magickOptions;
    int pngDepth;
    int pngColorType;
    bool interlaced;
    std::string pngPrefix;  // "PNG8:": a palette with a transparency table, made from the alpha
    std::vector<std::string> toolOptions;
    int imageType;  // of the TGA the tool writes
};

void PrintTo(const PngInput &input, std::ostream *out) {
    *out << input.name;
}

std::vector<std::string> PngLayout(const char *colorType, const char *depth) {
    return {"-define", std::string("png:color-type=") + colorType, "-define",
            std::string("png:bit-depth=") + depth};
}

std::vector<PngInput> PngInputs() {
    std::vector<PngInput> inputs;
    for (const char *depth : {"1", "2", "4", "8"}) {
        std::vector<std::string> options = {"-type", "Grayscale"};
        const std::vector<std::string> layout = PngLayout("0", depth);
        options.insert(options.end(), layout.begin(), layout.end());
        inputs.push_back({std::string("grey") + depth, 1, 0, options, std::atoi(depth), 0, false, "", {}, 3});
    }
    std::vector<std::string> palette4 = {"-colors", "12"};
    const std::vector<std::string> layout4 = PngLayout("3", "4");
    palette4.insert(palette4.end(), layout4.begin(), layout4.end());
    inputs.push_back({"palette4", 3, 12, palette4, 4, 3, false, "", {"--rle"}, 9});
    inputs.push_back({"palette8", 3, 200, PngLayout("3", "8"), 8, 3, false, "", {}, 1});
    std::vector<std::string> interlaced = {"-interlace", "PNG"};
    const std::vector<std::string> layoutRgb = PngLayout("2", "8");
    interlaced.insert(interlaced.end(), layoutRgb.begin(), layoutRgb.end());
    inputs.push_back({"rgb_interlaced", 3, 0, interlaced, 8, 2, true, "", {"--rle"}, 10});
    inputs.push_back({"rgb16", 3, 0, PngLayout("2", "16"), 16, 2, false, "", {"--reduce-depth"}, 2});
    inputs.push_back({"grey_alpha", 2, 0, PngLayout("4", "8"), 8, 4, false, "", {"--drop-alpha"}, 3});
    // Alpha kept: grey with alpha, 16-bit grey pixels.
    inputs.push_back({"grey_alpha_kept", 2, 0, PngLayout("4", "8"), 8, 4, false, "", {}, 3});
    inputs.push_back({"rgba", 4, 0, PngLayout("6", "8"), 8, 6, false, "", {"--rle"}, 10});
    // A palette with a transparency table: the colours stay a palette once the transparency is left out.
    inputs.push_back({"palette_transparent", 4, 30, {}, 8, 3, false, "PNG8:", {"--drop-alpha"}, 1});
    return inputs;
}

class PeerPngInputTest : public ::testing::TestWithParam<PngInput> {};

TEST_P(PeerPngInputTest, ConvertsToTgaWithThePixelsThePeerDecodes) {
    const PngInput &input = GetParam();
    if (!HasPeer(Peer::kMagick)) {
        GTEST_SKIP() << "ImageMagick is not installed (Debian package imagemagick)";
    }
    TempFolder folder;
    std::mt19937 random(SeedOf(input.name));
    Pixels source = RunnyPixels(random, 90, 7, input.channels, input.colors);
    if (input.pngPrefix == "PNG8:") {
        // Alpha all or nothing, as a palette's transparency table holds it.
        for (size_t at = 3; at < source.samples.size(); at += 4) {
            source.samples[at] = source.samples[at] < 128 ? 0 : 255;
        }
    }
    WritePnm(folder / "source.pam", source, true);
    std::vector<std::string> make = {kMagick, (folder / "source.pam").string()};
    make.insert(make.end(), input.magickOptions.begin(), input.magickOptions.end());
    const fs::path png = folder / "peer.png";
    make.push_back(input.pngPrefix + png.string());
    const RunResult made = RunProgram(make);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::vector<uint8_t> bytes = ReadBytes(png);
    ASSERT_GT(bytes.size(), 28u);
    EXPECT_EQ(bytes[24], input.pngDepth);
    EXPECT_EQ(bytes[25], input.pngColorType);
    EXPECT_EQ(bytes[28] != 0, input.interlaced);
    const std::string chunks(bytes.begin(), bytes.end());
    EXPECT_EQ(chunks.find("tRNS") != std::string::npos, input.pngPrefix == "PNG8:") << "a transparency table";

    const fs::path tga = folder / "image.tga";
    std::vector<std::string> convert = {kTool, "convert", png.string(), tga.string()};
    convert.insert(convert.end(), input.toolOptions.begin(), input.toolOptions.end());
    const RunResult converted = RunProgram(convert);
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_EQ(ReadTgaHeader(tga).imageType, input.imageType);
    ASSERT_EQ(RunProgram({kTool, "convert", tga.string(), (folder / "plugin.pam").string()}).exitStatus, 0);

    // What ImageMagick decodes, less the alpha the tool was told to leave out.
    const fs::path decoded = folder / "peer.pam";
    const bool dropped = !input.toolOptions.empty() && input.toolOptions[0] == "--drop-alpha";
    std::vector<std::string> decode = {kMagick, png.string()};
    if (dropped) {
        decode.insert(decode.end(), {"-alpha", "off"});
    }
    decode.insert(decode.end(), {"-depth", "8", "pam:" + decoded.string()});
    const RunResult peer = RunProgram(decode);
    ASSERT_EQ(peer.exitStatus, 0) << peer.err;
    const Pixels expected = ReadPnm(decoded);
    ASSERT_FALSE(expected.samples.empty());
    EXPECT_EQ(AsRgba(ReadPnm(folder / "plugin.pam")), AsRgba(expected));
}

std::string InputName(const ::testing::TestParamInfo<PngInput> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, PeerPngInputTest, ::testing::ValuesIn(PngInputs()), InputName);

}  // namespace
}  // namespace tgaiff::tool::test
