// The tool on pipes (standard input and output as "-", --to) and on cut
// files (--partial), end to end, with the pixels checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

// Runs the tool in `folder`, standard input from `in` and standard output
// into `out` when they are named (files in the folder).
RunResult Tool(const TempFolder &folder, const std::vector<std::string> &arguments,
               const std::string &in = "", const std::string &out = "") {
    // The tool's path goes first because RunProgram starts argv[0] and passes the whole list on as
    // the child's arguments.
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An empty path means "not redirected" to RunProgram: standard input then comes from /dev/null
    // and standard output is captured in the result's `out`. When `out` is named, the bytes go to
    // that file and the result's `out` stays empty.
    return RunProgram(argv, folder.path(), {}, out.empty() ? fs::path() : folder / out,
                      in.empty() ? fs::path() : folder / in);
}

// The pixels of any image the tool reads, by converting it to PAM (through
// TGA, as one side of a conversion is TGA).
Pixels PixelsOf(const TempFolder &folder, const std::string &name) {
    // The ending alone picks the route: a .tga goes to PAM in one step, anything else first
    // becomes pixels-of.tga. The caller's file must therefore not have one of the two pixels-of
    // names, which are overwritten and removed here.
    const bool tga = name.ends_with(".tga");
    if (!tga) {
        const RunResult made = Tool(folder, {"convert", name, "pixels-of.tga"});
        EXPECT_EQ(made.exitStatus, 0) << name << ": " << made.err;
    }
    const RunResult converted =
        Tool(folder, {"convert", tga ? name : "pixels-of.tga", "--to", "pam", "pixels-of.pam"});
    EXPECT_EQ(converted.exitStatus, 0) << name << ": " << converted.err;
    // For a TGA input this file was never made, and fs::remove then just returns false. Removing
    // both helper files means a later call whose conversion fails finds no old pixels to return:
    // ReadPnm gives an empty image for a missing file.
    fs::remove(folder / "pixels-of.tga");
    const Pixels pixels = ReadPnm(folder / "pixels-of.pam");
    fs::remove(folder / "pixels-of.pam");
    return pixels;
}

// A grey TGA by hand, 8 bits, uncompressed: `idLength` bytes of image ID
// (starting "P5 ", as a Netpbm file would) and the rows stored bottom first
// when `bottomUp`.
std::vector<uint8_t> GreyTga(const Pixels &grey, uint8_t idLength, bool bottomUp) {
    // The header is 18 bytes, and what is not set below stays 0, including the colour-map type and
    // the high bytes of width and height. The image may thus be at most 255 pixels wide and high.
    std::vector<uint8_t> bytes(18, 0);
    bytes[0] = idLength;
    bytes[2] = 3;
    bytes[12] = static_cast<uint8_t>(grey.width);
    bytes[14] = static_cast<uint8_t>(grey.height);
    bytes[16] = 8;
    // Bit 0x20 of the descriptor says that the top row is stored first; without it the bottom row
    // is.
    bytes[17] = bottomUp ? 0 : 0x20;
    // An ID of 80 bytes comes out as 'P', '5' and 78 spaces; with `idLength` 0 the rows follow the
    // header directly.
    for (uint8_t at = 0; at < idLength; ++at) {
        bytes.push_back(at == 0 ? 'P' : at == 1 ? '5' : ' ');
    }
    for (int32_t line = 0; line < grey.height; ++line) {
        const int32_t y = bottomUp ? grey.height - 1 - line : line;
        const auto row = grey.samples.begin() + static_cast<ptrdiff_t>(y) * grey.width;
        bytes.insert(bytes.end(), row, row + grey.width);
    }
    return bytes;
}

TEST(ToolPipeTest, StandardInputIsKnownByItsFirstBytes) {
    TempFolder folder;
    std::mt19937 random(SeedOf("pipe input"));
    const Pixels rgb = RunnyPixels(random, 33, 5, 3);
    const Pixels grey = RunnyPixels(random, 7, 4, 1);
    WritePnm(folder / "rgb.ppm", rgb, false);
    WritePnm(folder / "grey.pam", grey, true);
    // The PNG is made from the TGA and not from the PPM, since one side of a conversion has to be
    // TGA. This order of the two calls is needed.
    ASSERT_EQ(Tool(folder, {"convert", "rgb.ppm", "rgb.tga", "--rle"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "rgb.tga", "rgb.png"}).exitStatus, 0);
    // A TGA whose image ID begins like a Netpbm signature is still a TGA: its
    // second byte, the colour-map type, is 0.
    WriteBytes(folder / "id.tga", GreyTga(grey, 80, true));
    struct PipeCase {
        std::string input;
        Pixels expected;
    };
    const PipeCase cases[] = {
        {"rgb.ppm", rgb}, {"grey.pam", grey}, {"rgb.png", rgb}, {"rgb.tga", rgb}, {"id.tga", grey},
    };
    for (const PipeCase &pipe : cases) {
        SCOPED_TRACE(pipe.input);
        // The output is TGA unless the input already is. The tool gets only "-" on its command
        // line, so the ending in `pipe.input` steers this test and tells the tool nothing.
        const bool tga = pipe.input.ends_with(".tga");
        const RunResult result = Tool(folder, {"convert", "-", tga ? "out.pam" : "out.tga"}, pipe.input);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The output is decoded again and compared sample by sample, so a format taken for another
        // one would show even if the tool had exited with 0.
        EXPECT_EQ(PixelsOf(folder, tga ? "out.pam" : "out.tga"), pipe.expected);
    }
}

TEST(ToolPipeTest, StandardOutputTakesTheFormatThatToNames) {
    TempFolder folder;
    std::mt19937 random(SeedOf("pipe output"));
    const Pixels rgb = RunnyPixels(random, 21, 6, 3);
    WritePnm(folder / "rgb.ppm", rgb, false);
    ASSERT_EQ(Tool(folder, {"convert", "rgb.ppm", "rgb.tga"}).exitStatus, 0);
    struct OutputCase {
        std::vector<std::string> arguments;
        // The ending matters: PixelsOf decides by it whether the saved bytes can go to PAM
        // directly or need a TGA in between.
        std::string saved;  // where the test keeps standard output, named for its format
        int imageType;      // of a TGA output, else -1
    };
    // The --to value is given as a separate word, joined with "=" and in capitals, and all three
    // forms have to work. The last case has a pipe on both sides.
    const OutputCase cases[] = {
        {{"convert", "rgb.tga", "-", "--to", "png"}, "out.png", -1},
        {{"convert", "rgb.tga", "-", "--to=ppm"}, "out.ppm", -1},
        {{"convert", "rgb.tga", "-", "--to", "PAM"}, "out.pam", -1},
        {{"convert", "rgb.ppm", "-", "--to", "tga", "--rle"}, "out.tga", 10},
        {{"convert", "-", "-", "--to", "tga"}, "piped.tga", 2},
    };
    for (const OutputCase &output : cases) {
        SCOPED_TRACE(output.saved);
        // Standard input holds rgb.ppm in every case, but only the case with "-" as its input
        // names it; the others must read the file they were given.
        const RunResult result = Tool(folder, output.arguments, "rgb.ppm", output.saved);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(PixelsOf(folder, output.saved), rgb);
        if (output.imageType >= 0) {
            // Type 10 is run-length compressed true colour and type 2 is the uncompressed form, so
            // this shows whether --rle had its effect. The pixels alone would be equal either way.
            EXPECT_EQ(ReadTgaHeader(folder / output.saved).imageType, output.imageType);
        }
    }
    // --to also overrides a file name's ending.
    const RunResult named = Tool(folder, {"convert", "rgb.ppm", "picture.bin", "--to", "tga", "--rle"});
    // The ending .bin names no format, so only --to can have chosen TGA. The image type 10 below
    // shows that --rle is accepted along with it.
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_EQ(ReadTgaHeader(folder / "picture.bin").imageType, 10);
}

TEST(ToolPipeTest, MistakesWithStreamsAreNamed) {
    TempFolder folder;
    WritePnm(folder / "grey.pgm", Pixels{2, 1, 1, 255, {1, 2}}, false);
    // A file of no bytes, fed as standard input, so that the tool reaches the end before it has
    // any byte to tell the format by.
    WriteBytes(folder / "empty", {});
    ASSERT_EQ(Tool(folder, {"convert", "grey.pgm", "grey.tga"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "grey.tga", "grey.png"}).exitStatus, 0);
    struct MistakeCase {
        std::vector<std::string> arguments;
        std::string in;
        int exitStatus;
        std::string message;
    };
    // Mistakes in the command line exit with 2 and end with this hint. Input that cannot be used,
    // such as an empty stream, exits with 1 and has no hint.
    const std::string help = " (see tgaiff convert --help)\n";
    const MistakeCase cases[] = {
        {{"convert", "grey.pgm", "-"}, "", 2, "tgaiff convert: standard output needs --to FORMAT" + help},
        {{"convert", "grey.pgm", "-", "--to", "jpg"},
         "",
         2,
         "tgaiff convert: --to takes tga, png, ppm, pgm or pam, not 'jpg'" + help},
        {{"convert", "grey.pgm", "-", "--to", "pnm"},
         "",
         2,
         "tgaiff convert: --to takes tga, png, ppm, pgm or pam, not 'pnm'" + help},
        {{"convert", "-", "out.ppm"},
         "grey.png",
         2,
         "tgaiff convert: one side must be TGA: standard input holds PNG, so the output must be TGA" + help},
        {{"convert", "-", "out.tga", "--partial"},
         "grey.pgm",
         2,
         "tgaiff convert: --partial applies to TGA input only" + help},
        {{"convert", "-", "out.tga"}, "empty", 1, "tgaiff: standard input: it is empty\n"},
        {{"convert", "-", "out.ppm"}, "empty", 1, "tgaiff: standard input: it is empty\n"},
    };
    // Taken after the inputs are made and compared after each case: a refused command may leave
    // neither its output nor a temporary file. The captured streams do not disturb this, as
    // RunProgram keeps them in a folder of its own.
    const std::vector<std::string> before = folder.Names();
    for (const MistakeCase &mistake : cases) {
        SCOPED_TRACE(mistake.message);
        const RunResult result = Tool(folder, mistake.arguments, mistake.in);
        EXPECT_EQ(result.exitStatus, mistake.exitStatus);
        // The whole of standard error is compared, so a second message or a missing line end fails
        // the test as well.
        EXPECT_EQ(result.err, mistake.message);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(folder.Names(), before);
    }
}

// A cut file gives its image with --partial: the lines it has, the rest zero.
TEST(ToolPartialTest, CutFilesGiveTheLinesTheyHave) {
    TempFolder folder;
    std::mt19937 random(SeedOf("partial"));
    const Pixels grey = RunnyPixels(random, 6, 5, 1);
    const Pixels rgba = RunnyPixels(random, 4, 3, 4);
    // Two and a half of five lines, stored top row first and bottom row first.
    std::vector<uint8_t> topDown = GreyTga(grey, 0, false);
    std::vector<uint8_t> bottomUp = GreyTga(grey, 0, true);
    // That is 18 header bytes, two rows of 6 samples and 3 samples of the third row: 33 bytes
    // instead of 48.
    topDown.resize(18 + 6 * 2 + 3);
    bottomUp.resize(18 + 6 * 2 + 3);
    WriteBytes(folder / "top-down.tga", topDown);
    WriteBytes(folder / "bottom-up.tga", bottomUp);
    WriteRgbaTga(folder / "rgba-whole.tga", rgba);
    std::vector<uint8_t> cutRgba = ReadBytes(folder / "rgba-whole.tga");
    cutRgba.resize(cutRgba.size() - 1);
    WriteBytes(folder / "rgba.tga", cutRgba);
    WritePnm(folder / "grey.pgm", grey, false);
    ASSERT_EQ(Tool(folder, {"convert", "grey.pgm", "grey-rle.tga", "--rle"}).exitStatus, 0);
    std::vector<uint8_t> cutRle = ReadBytes(folder / "grey-rle.tga");
    // Half of the bytes after the header are kept, and the header itself stays whole. How many
    // lines this leaves depends on how the packets fell, so the test works that number out further
    // down.
    cutRle.resize(18 + (cutRle.size() - 18) / 2);
    WriteBytes(folder / "rle.tga", cutRle);

    // The image as the tool should give it: rows [zeroFrom, zeroTo) zero.
    auto withZeroRows = [](Pixels pixels, int32_t zeroFrom, int32_t zeroTo) {
        // `pixels` is a copy, so the caller's image stays whole for the next case. With 6 grey
        // samples in a row, zeroFrom 2 and zeroTo 5 clear samples 12 to 29.
        const size_t rowSamples = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.channels);
        std::fill(pixels.samples.begin() + static_cast<ptrdiff_t>(zeroFrom * rowSamples),
                  pixels.samples.begin() + static_cast<ptrdiff_t>(zeroTo * rowSamples), 0);
        return pixels;
    };
    struct PartialCase {
        std::string file;
        std::string output;
        Pixels expected;
        std::string message;
    };
    // Lines count from 1 in the order they are stored, rows from the top. With two lines kept, a
    // top-down file has image rows 0 and 1, so [2, 5) is zero; a bottom-up file has rows 4 and 3,
    // so [0, 3) is zero.
    const PartialCase cases[] = {
        {"top-down.tga", "out.pgm", withZeroRows(grey, 2, 5),
         "tgaiff: top-down.tga: the file ends before line 3 of 5 (truncated)\n"
         "tgaiff: out.pgm: partial image: lines 3 to 5 of 5 are missing and written as zero (rows 3 to 5 "
         "from the top)\n"},
        {"bottom-up.tga", "out.pgm", withZeroRows(grey, 0, 3),
         "tgaiff: bottom-up.tga: the file ends before line 3 of 5 (truncated)\n"
         "tgaiff: out.pgm: partial image: lines 3 to 5 of 5 are missing and written as zero (rows 1 to 3 "
         "from the top)\n"},
        {"rgba.tga", "out.pam", withZeroRows(rgba, 2, 3),
         "tgaiff: rgba.tga: the file ends before line 3 of 3 (truncated)\n"
         "tgaiff: out.pam: partial image: lines 3 to 3 of 3 are missing and written as zero (rows 3 to 3 "
         "from the top)\n"},
    };
    for (const PartialCase &partial : cases) {
        SCOPED_TRACE(partial.file);
        const RunResult cut = Tool(folder, {"convert", partial.file, partial.output, "--partial"});
        // Status 3 sets a partial image apart from a full success (0) and from a failure (1).
        EXPECT_EQ(cut.exitStatus, 3);
        EXPECT_EQ(cut.err, partial.message);
        EXPECT_EQ(ReadPnm(folder / partial.output), partial.expected);
        // The output has to go before the next run, or the check that a refused conversion writes
        // nothing would find the file of the partial one.
        fs::remove(folder / partial.output);
        // Without --partial a cut file is a failure that writes nothing.
        const RunResult refused = Tool(folder, {"convert", partial.file, partial.output});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_FALSE(fs::exists(folder / partial.output));
    }
    // A run-length file cut in its packets keeps every line it finished.
    const RunResult rle =
        Tool(folder, {"convert", "rle.tga", "-", "--to", "pgm", "--partial"}, "", "rle.pgm");
    EXPECT_EQ(rle.exitStatus, 3) << rle.err;
    const Pixels fromRle = ReadPnm(folder / "rle.pgm");
    // This must be fatal: the loop below reads `fromRle` at offsets taken from `grey`, and ReadPnm
    // returns no samples at all for a file it cannot read.
    ASSERT_EQ(fromRle.samples.size(), grey.samples.size());
    int32_t kept = 0;
    while (kept < grey.height && std::equal(grey.samples.begin() + kept * grey.width,
                                            grey.samples.begin() + (kept + 1) * grey.width,
                                            fromRle.samples.begin() + kept * grey.width)) {
        ++kept;
    }
    // If every row had survived, the cut would have missed the image data and the checks after
    // this one would prove nothing.
    EXPECT_LT(kept, grey.height);
    EXPECT_EQ(fromRle, withZeroRows(grey, kept, grey.height));
    EXPECT_NE(rle.err.find("lines " + std::to_string(kept + 1) + " to 5 of 5 are missing"), std::string::npos)
        << rle.err;
    // A whole file with --partial is an ordinary conversion.
    const RunResult whole = Tool(folder, {"convert", "grey-rle.tga", "whole.pgm", "--partial"});
    // Status 0 and no message: --partial only permits an incomplete result and does not mark a
    // complete one.
    EXPECT_EQ(whole.exitStatus, 0);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(ReadPnm(folder / "whole.pgm"), grey);
}

// info and check read standard input as "-" too.
TEST(ToolPipeTest, InfoAndCheckReadStandardInput) {
    TempFolder folder;
    WritePnm(folder / "grey.pgm", Pixels{3, 2, 1, 255, {1, 2, 3, 4, 5, 6}}, false);
    ASSERT_EQ(Tool(folder, {"convert", "grey.pgm", "grey.tga", "--rle"}).exitStatus, 0);
    std::vector<uint8_t> cut = ReadBytes(folder / "grey.tga");
    cut.resize(cut.size() - 1);
    WriteBytes(folder / "cut.tga", cut);
    const RunResult info = Tool(folder, {"info", "-"}, "grey.tga");
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(
        info.out,
        "-: 3 x 2, grey, 8 bits per sample, run-length compressed, stored top row first, origin top-left, "
        "0 attribute bits\n");
    const RunResult check = Tool(folder, {"check", "-"}, "grey.tga");
    EXPECT_EQ(check.exitStatus, 0) << check.err;
    EXPECT_EQ(check.out, "-: OK\n");
    // The verdict of check is its result, so it goes to standard output even when the file fails;
    // only the exit status changes.
    const RunResult cutCheck = Tool(folder, {"check", "-"}, "cut.tga");
    EXPECT_EQ(cutCheck.exitStatus, 1);
    EXPECT_EQ(cutCheck.out, "-: FAILED: the file ends before line 2 of 2 (truncated)\n");
    // No input file is named here, so the tool reads /dev/null and meets the end at once.
    const RunResult empty = Tool(folder, {"info", "-"});
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_EQ(empty.err, "tgaiff: -: standard input is empty\n");
}

TEST(ToolVersionTest, NamesTheToolAndThePlugin) {
    TempFolder folder;
    // With no --plugin the library is expected beside the tool. RunProgram drops TGAIFF_PLUGIN
    // from the environment, so a value set in the shell that runs the tests cannot change the
    // path.
    const std::string toolFolder = fs::path(kTool).parent_path().string();
    const RunResult version = Tool(folder, {"--version"});
    EXPECT_EQ(version.exitStatus, 0) << version.err;
    EXPECT_EQ(version.out, std::string("tgaiff ") + TGAIFF_VERSION + "\nplug-in " + TGAIFF_VERSION + ": " +
                               toolFolder + "/" + TGAIFF_PLUGIN_FILE + "\n");
    // A library whose name does not carry the version.
    fs::copy_file(TGAIFF_PLUGIN_PATH, folder / "renamed.so");
    const RunResult renamed = Tool(folder, {"--version", "--plugin", "renamed.so"});
    // An unknown version is no failure: the plug-in loads and is listed under the path that was
    // given.
    EXPECT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_EQ(renamed.out,
              std::string("tgaiff ") + TGAIFF_VERSION + "\nplug-in (version unknown): renamed.so\n");
    const RunResult missing = Tool(folder, {"--version", "--plugin", "missing.so"});
    EXPECT_EQ(missing.exitStatus, 1);
    // The tool's own version is printed even though the plug-in cannot be loaded; the failure
    // shows in the exit status and on standard error.
    EXPECT_EQ(missing.out, std::string("tgaiff ") + TGAIFF_VERSION + "\n");
    EXPECT_EQ(missing.err.rfind("tgaiff: cannot load the plug-in './missing.so': ", 0), 0u) << missing.err;
}

}  // namespace
}  // namespace tgaiff::tool::test
