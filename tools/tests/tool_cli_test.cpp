// The tool end to end: every subcommand on good files, damaged files and
// missing files, with the messages and exit statuses a user sees, and no
// output left behind by a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

// Shared by two rows of kDamaged, the empty file (0 bytes) and the one cut to 10 bytes: both fall
// short of the 18-byte header, so both must get the same words.
constexpr const char *kShortHeader = "the file is too short for a TGA header (18 bytes; truncated)";

// Runs the tool in `folder` with `arguments`.
RunResult Tool(const TempFolder &folder, const std::vector<std::string> &arguments,
               const std::vector<std::string> &environment = {}) {
    // The program's own path goes first, as argv[0], and the caller's arguments follow in order.
    // Since the tool runs in the test's folder, the tests can name files without a path and expect
    // the same short names back in the messages.
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder.path(), environment);
}

// Converts `pixels` from Netpbm to TGA with `options`; the test fails when the tool does.
void MakeTga(const TempFolder &folder, const std::string &name, const Pixels &pixels,
             const std::vector<std::string> &options = {}) {
    // One flag serves two purposes: it picks the PAM suffix and tells WritePnm to write an alpha
    // channel, which PGM and PPM have no place for.
    const bool alpha = pixels.channels == 2 || pixels.channels == 4;
    // The suffix is part of the input, because the tool tells the format from the name. It is
    // added to the full output name, so a grey "grey.tga" comes from "grey.tga.source.pgm" and
    // source and output cannot collide.
    const std::string source = name + (alpha                  ? ".source.pam"
                                       : pixels.channels == 1 ? ".source.pgm"
                                                              : ".source.ppm");
    WritePnm(folder / source, pixels, alpha);
    std::vector<std::string> arguments = {"convert", source, name};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult made = Tool(folder, arguments);
    // A fatal failure here returns from this helper alone: the calling test is marked as failed
    // but runs on to its next statement. When the call comes from SetUp, GoogleTest skips the test
    // body.
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // The source has to go because tests compare the folder's whole listing; RoundTripsThroughTga,
    // for one, expects exactly the TGA and the file converted back.
    fs::remove(folder / source);
}

// A 5 x 3 grey image with a run and distinct values, small enough to reason about.
Pixels SmallGrey() {
    // The lines are 10 10 10 10 20, then 30 40 50 60 70, then 80 80 80 90 100. Stored uncompressed
    // that is 5 bytes a line, so 15 bytes follow the 18-byte header; the damaged files cut from
    // good.tga rely on these sizes.
    return Pixels{5, 3, 1, 255, {10, 10, 10, 10, 20, 30, 40, 50, 60, 70, 80, 80, 80, 90, 100}};
}

// Asking for help counts as success: the text goes to standard output, nothing goes to standard
// error and the status is 0, unlike the bare command in ToolUsageTest.
TEST(ToolHelpTest, EveryCommandExplainsItself) {
    struct HelpCase {
        std::vector<std::string> arguments;
        std::string usage;
    };
    // The last row names one file where convert needs two. Without --help that is a usage error,
    // so this row shows that a request for help is honoured before the operands are counted.
    const HelpCase cases[] = {
        {{"--help"}, "usage: tgaiff COMMAND"},      {{"help"}, "usage: tgaiff COMMAND"},
        {{"info", "--help"}, "usage: tgaiff info"}, {{"convert", "--help"}, "usage: tgaiff convert"},
        {{"check", "-h"}, "usage: tgaiff check"},   {{"convert", "a.tga", "--help"}, "usage: tgaiff convert"},
    };
    TempFolder folder;
    for (const HelpCase &help : cases) {
        SCOPED_TRACE(help.arguments[0]);
        const RunResult result = Tool(folder, help.arguments);
        EXPECT_EQ(result.exitStatus, 0);
        // With a start position of 0, rfind can match only at the very beginning and gives npos
        // otherwise, so this asks whether the output starts with the usage line. The text after it
        // is free to change.
        EXPECT_EQ(result.out.rfind(help.usage, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// A mistake on the command line gives status 2, while a file that cannot be processed gives 1 in
// the other tests. Scripts can tell the two apart, so the numbers are part of what is checked.
TEST(ToolUsageTest, MistakesAreNamedAndChangeNothing) {
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    // None of the files named here exist in the folder. Getting the usage message and not a
    // failure to open a file shows that the arguments are judged first. The two --id rows use both
    // ways of giving a value, separate and after "=", and 256 is the first length above the limit
    // of 255.
    const UsageCase cases[] = {
        {{"frobnicate"}, "tgaiff: unknown command 'frobnicate' (see tgaiff --help)\n"},
        {{"info"}, "tgaiff info: no file named (see tgaiff info --help)\n"},
        {{"check"}, "tgaiff check: no file named (see tgaiff check --help)\n"},
        {{"info", "--bogus", "x.tga"}, "tgaiff info: unknown option '--bogus' (see tgaiff info --help)\n"},
        {{"check", "x.tga", "--plugin"},
         "tgaiff check: option '--plugin' needs a value (see tgaiff check --help)\n"},
        {{"convert", "a.tga"}, "tgaiff convert: IN and OUT are needed (see tgaiff convert --help)\n"},
        {{"convert", "a.tga", "b.png", "c.png"},
         "tgaiff convert: only IN and OUT are taken (see tgaiff convert --help)\n"},
        {{"convert", "a.tga", "b.jpg"},
         "tgaiff convert: cannot tell the format of 'b.jpg' from its name: use .tga, .png, .ppm, .pgm or "
         ".pam, or --to (see tgaiff convert --help)\n"},
        {{"convert", "a", "b.tga"},
         "tgaiff convert: cannot tell the format of 'a' from its name: use .tga, .png, .ppm, .pgm, .pam or "
         ".pnm "
         "(see tgaiff convert --help)\n"},
        {{"convert", "a.png", "b.ppm"},
         "tgaiff convert: one side must be TGA: tgaiff converts to and from TGA (see tgaiff convert "
         "--help)\n"},
        {{"convert", "a.tga", "b.png", "--rle"},
         "tgaiff convert: --rle applies to TGA output only (see tgaiff convert --help)\n"},
        {{"convert", "a.tga", "b.ppm", "--palette"},
         "tgaiff convert: --palette applies to TGA and PNG output only (see tgaiff convert --help)\n"},
        {{"convert", "a.ppm", "b.tga", "--rgb16", "--gray"},
         "tgaiff convert: --rgb16 and --gray exclude each other (see tgaiff convert --help)\n"},
        {{"convert", "--rle=yes", "a.ppm", "b.tga"},
         "tgaiff convert: option '--rle' takes no value (see tgaiff convert --help)\n"},
        {{"convert", "a.tga", "b.png", "--bottom-up"},
         "tgaiff convert: --bottom-up applies to TGA output only (see tgaiff convert --help)\n"},
        {{"convert", "a.tga", "b.pgm", "--id", "x"},
         "tgaiff convert: --id applies to TGA output only (see tgaiff convert --help)\n"},
        {{"convert", "a.ppm", "b.tga", "--id", std::string(256, 'x')},
         "tgaiff convert: --id takes at most 255 bytes, not 256 (see tgaiff convert --help)\n"},
        {{"convert", "a.ppm", "--out-dir", "out", "--to", "tga", "--id=" + std::string(300, 'x')},
         "tgaiff convert: --id takes at most 255 bytes, not 300 (see tgaiff convert --help)\n"},
    };
    TempFolder folder;
    for (const UsageCase &usage : cases) {
        SCOPED_TRACE(usage.message);
        const RunResult result = Tool(folder, usage.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, usage.message);
        EXPECT_EQ(result.out, "");
    }
    // With no command at all the general usage text appears on standard error with status 2,
    // whereas --help prints it on standard output with status 0.
    const RunResult bare = Tool(folder, {});
    EXPECT_EQ(bare.exitStatus, 2);
    EXPECT_EQ(bare.err.rfind("usage: tgaiff COMMAND", 0), 0u);
    // One look at the end covers all the runs above, since they share this folder and the test
    // itself puts nothing in it.
    EXPECT_TRUE(folder.Names().empty());
}

TEST(ToolInfoTest, DescribesEachKindOfFile) {
    TempFolder folder;
    // A fixed seed makes the pixels repeatable. The three RunnyPixels calls draw from this one
    // generator, so adding or moving a call changes the pixels of those after it.
    std::mt19937 random(11);
    MakeTga(folder, "grey.tga", SmallGrey(), {"--rle"});
    const Pixels mapped = RunnyPixels(random, 8, 2, 3, 5);
    MakeTga(folder, "mapped.tga", mapped, {"--palette"});
    // The length of the colour map is counted from the pixels that were drawn, so the expected
    // text does not depend on how many of the requested colours the generator happened to use.
    const std::string entries = std::to_string(DistinctColours(mapped));
    // Samples stop at 31, the largest 5-bit value, so --rgb16 loses nothing. The width of 300 does
    // not fit one byte, so both bytes of the header's width field matter: 300 is 1 * 256 + 44.
    MakeTga(folder, "rgb16.tga", RunnyPixels(random, 300, 1, 3, 0, 31), {"--rgb16"});
    WriteRgbaTga(folder / "rgba.tga", RunnyPixels(random, 2, 2, 4));

    // The files are described in the order they are named, one line each, so the expected text
    // below must follow the order of these arguments.
    const RunResult text = Tool(folder, {"info", "grey.tga", "mapped.tga", "rgb16.tga", "rgba.tga"});
    EXPECT_EQ(text.exitStatus, 0);
    EXPECT_EQ(text.out,
              "grey.tga: 5 x 3, grey, 8 bits per sample, run-length compressed, stored top row first, origin "
              "top-left, 0 attribute bits\n"
              "mapped.tga: 8 x 2, colour-mapped, 8 bits per sample, uncompressed, stored top row first, "
              "colour map of " +
                  entries +
                  " entries of 24 bits from entry 0, origin top-left, 0 attribute bits\n"
                  "rgb16.tga: 300 x 1, RGB, 5 bits per sample, uncompressed, stored top row first, origin "
                  "top-left, 0 attribute bits\n"
                  "rgba.tga: 2 x 2, RGB with alpha, 8 bits per sample, uncompressed, stored top row first, "
                  "origin top-left, 8 attribute bits\n");
    EXPECT_EQ(text.err, "");

    // The file that cannot be opened stands between two good ones: it must take its place in the
    // array as an error object and not stop the third file from being described. The quotation
    // marks in its name check that strings are escaped for JSON.
    const RunResult json = Tool(folder, {"info", "--json", "grey.tga", "missing \"x\".tga", "mapped.tga"});
    EXPECT_EQ(json.exitStatus, 1);
    // For the mapped file, "paletteEntries" is 256 while the length inside "colorMap" is the
    // number of entries the file really stores. They are different values and should not be merged
    // when this text is edited.
    EXPECT_EQ(
        json.out,
        "[\n"
        "  {\"file\": \"grey.tga\", \"width\": 5, \"height\": 3, \"colorType\": \"gray\", \"bitsPerSample\": "
        "8, "
        "\"compression\": \"rle\", \"bottomUp\": false, \"paletteEntries\": 0, \"origin\": \"top-left\", "
        "\"attributeBits\": 0, \"colorMap\": null, \"imageId\": \"\", \"attributesType\": null},\n"
        "  {\"file\": \"missing \\\"x\\\".tga\", \"error\": {\"operation\": \"opening for reading\", "
        "\"reason\": \"opening the file failed (No such file or directory)\", \"status\": 8}},\n"
        "  {\"file\": \"mapped.tga\", \"width\": 8, \"height\": 2, \"colorType\": \"palette\", "
        "\"bitsPerSample\": 8, \"compression\": \"none\", \"bottomUp\": false, \"paletteEntries\": 256, "
        "\"origin\": \"top-left\", \"attributeBits\": 0, \"colorMap\": {\"firstEntry\": 0, \"length\": " +
            entries +
            ", \"entrySize\": 24}, \"imageId\": \"\", \"attributesType\": null}\n"
            "]\n");
    // In JSON mode the failure is reported twice: as an object in the array and as a plain line on
    // standard error, where the quotation marks stay unescaped.
    EXPECT_EQ(json.err,
              "tgaiff: missing \"x\".tga: opening for reading: opening the file failed (No such file or "
              "directory)\n");
}

// Damaged and missing inputs, each with what every subcommand says about it.
struct DamagedCase {
    std::string file;
    std::string operation;  // of the first failure, "" when the header reads
    // Empty when the operation alone is the whole message, as in "is a folder". Words then leaves
    // out the colon as well.
    std::string reason;
};

// Gives each test its own folder with two good files and the damaged files that kDamaged lists.
// The names must stay in step with that table: a row whose file is not made here would be reported
// as a file that cannot be found, which is what the row for missing.tga expects.
class ToolDamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTga(folder_, "good.tga", SmallGrey());
        std::mt19937 random(5);
        MakeTga(folder_, "good-rle.tga", RunnyPixels(random, 200, 4, 3), {"--rle"});
        const std::vector<uint8_t> good = ReadBytes(folder_ / "good.tga");
        const std::vector<uint8_t> goodRle = ReadBytes(folder_ / "good-rle.tga");
        // Ten bytes are fewer than the 18 of a header, so this fails while the file is being
        // opened.
        WriteBytes(folder_ / "short-header.tga", std::vector<uint8_t>(good.begin(), good.begin() + 10));
        WriteBytes(folder_ / "truncated.tga", std::vector<uint8_t>(good.begin(), good.end() - 3));
        // The header and one byte of the first packet.
        WriteBytes(folder_ / "truncated-rle.tga",
                   std::vector<uint8_t>(goodRle.begin(), goodRle.begin() + 19));
        WriteBytes(folder_ / "empty.tga", {});
        // Colour-mapped (image type 1), 4 x 1, but without a colour map.
        WriteBytes(folder_ / "no-map.tga",
                   {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 8, 0x20, 0, 1, 2, 3});
        // The text is 34 bytes long, more than a header needs, so it has to be refused for what it
        // says and not for being too short.
        const std::string text = "hello, world\nthis is not an image\n";
        WriteBytes(folder_ / "text.tga", std::vector<uint8_t>(text.begin(), text.end()));
        // good.tga's header with an ID field of 10 bytes, of which the file holds 3.
        std::vector<uint8_t> cutId(good.begin(), good.begin() + 21);
        cutId[0] = 10;
        WriteBytes(folder_ / "cut-id.tga", cutId);
        // The header of good.tga alone: a 5 x 3 image with no line after it.
        WriteBytes(folder_ / "header-only.tga", std::vector<uint8_t>(good.begin(), good.begin() + 18));
        fs::create_directory(folder_ / "folder.tga");
    }

    // GoogleTest builds a new fixture object for each test, so files that one test adds or
    // replaces are not seen by another.
    TempFolder folder_;
};

// Each row is run alone, so their order does not matter. What matters is the step that fails: some
// files fail while being opened, others at a certain line, and no-map.tga passes the opening and
// fails at the colour map. InfoReadsTheHeaderAndTheFirstLine picks its expectation from the
// operation text, so rewording a row can change what that test expects.
const DamagedCase kDamaged[] = {
    {"missing.tga", "opening for reading", "opening the file failed (No such file or directory)"},
    {"empty.tga", "opening for reading", kShortHeader},
    {"short-header.tga", "opening for reading", kShortHeader},
    {"text.tga", "opening for reading", "file header not acceptable"},
    {"folder.tga", "is a folder", ""},
    {"header-only.tga", "the file ends before line 1 of 3 (truncated)", ""},
    {"cut-id.tga", "the file ends before line 1 of 3 (truncated)", ""},
    {"truncated.tga", "the file ends before line 3 of 3 (truncated)", ""},
    {"truncated-rle.tga", "the file ends before line 1 of 4 (truncated)", ""},
    {"no-map.tga", "reading the colour map", "request not supported"},
};

// What the tool says about a damaged file: the step, and why unless the step says it all.
std::string Words(const DamagedCase &damaged) {
    // The result for text.tga is "opening for reading: file header not acceptable", and for
    // folder.tga just "is a folder".
    return damaged.reason.empty() ? damaged.operation : damaged.operation + ": " + damaged.reason;
}

// For check the verdict on a file is its regular output, so failures go to standard output next to
// the OK lines. Standard error carries only the closing count.
TEST_F(ToolDamagedFileTest, CheckReportsTheFirstFailureOfEachFile) {
    for (const DamagedCase &damaged : kDamaged) {
        SCOPED_TRACE(damaged.file);
        const RunResult result = Tool(folder_, {"check", damaged.file});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, damaged.file + ": FAILED: " + Words(damaged) + "\n");
        EXPECT_EQ(result.err, "tgaiff check: 1 of 1 files failed\n");
    }
    // Good and damaged files alternate to show that a failure does not end the run: the two files
    // after text.tga are still checked, and the count at the end covers all four.
    const RunResult mixed = Tool(folder_, {"check", "good.tga", "text.tga", "good-rle.tga", "truncated.tga"});
    EXPECT_EQ(mixed.exitStatus, 1);
    EXPECT_EQ(mixed.out,
              "good.tga: OK\n"
              "text.tga: FAILED: opening for reading: file header not acceptable\n"
              "good-rle.tga: OK\n"
              "truncated.tga: FAILED: the file ends before line 3 of 3 (truncated)\n");
    EXPECT_EQ(mixed.err, "tgaiff check: 2 of 4 files failed\n");
    const RunResult clean = Tool(folder_, {"check", "good.tga", "good-rle.tga"});
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(clean.out, "good.tga: OK\ngood-rle.tga: OK\n");
}

// Info reads the header and the first line: damage there gets the words check and convert use.
TEST_F(ToolDamagedFileTest, InfoReadsTheHeaderAndTheFirstLine) {
    for (const DamagedCase &damaged : kDamaged) {
        SCOPED_TRACE(damaged.file);
        const RunResult result = Tool(folder_, {"info", damaged.file});
        if (damaged.operation.find("before line 3") == std::string::npos &&
            damaged.operation != "reading the colour map") {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "tgaiff: " + damaged.file + ": " + Words(damaged) + "\n");
        } else {
            // The damage lies in the pixels, which info does not read.
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.out.rfind(damaged.file + ": ", 0), 0u) << result.out;
        }
    }
}

// A file that ends before its first line: the JSON error object gives the
// step, the reason and the plug-in's status apart, as for every other failure.
TEST_F(ToolDamagedFileTest, InfoJsonOfAFileCutBeforeItsFirstLineGivesTheStepReasonAndStatus) {
    // A 4 x 4 grey header and nothing after it.
    WriteBytes(folder_ / "header-4x4.tga", {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0});
    // The line number is kept apart from the file because it appears in two different sentences
    // below, one in the JSON object and one on standard error.
    struct CutCase {
        std::string file;
        std::string line;  // "line 1 of 3"
    };
    const CutCase cases[] = {
        {"header-only.tga", "line 1 of 3"},
        {"cut-id.tga", "line 1 of 3"},
        {"truncated-rle.tga", "line 1 of 4"},
        {"header-4x4.tga", "line 1 of 4"},
    };
    for (const CutCase &cut : cases) {
        SCOPED_TRACE(cut.file);
        const RunResult result = Tool(folder_, {"info", "--json", cut.file});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "[\n  {\"file\": \"" + cut.file + "\", \"error\": {\"operation\": \"reading " +
                                  cut.line +
                                  "\", \"reason\": \"the file ends before this line (truncated)\", "
                                  "\"status\": 10}}\n]\n");
        EXPECT_EQ(result.err,
                  "tgaiff: " + cut.file + ": the file ends before " + cut.line + " (truncated)\n");
    }
}

TEST_F(ToolDamagedFileTest, ConvertFailsAndLeavesTheOutputAsItWas) {
    // The content is deliberately no PNG: a conversion that touched the file, even one that only
    // emptied it, could not leave these three bytes.
    WriteBytes(folder_ / "out.png", {'o', 'l', 'd'});
    // The listing is taken after out.png has been written, so it holds everything that may be
    // there. Any extra name later is a new output or a leftover temporary file.
    const std::vector<std::string> before = folder_.Names();
    for (const DamagedCase &damaged : kDamaged) {
        // One output that exists and two that do not, in three formats, so each damaged file is
        // tried against the writers for PNG, PPM and TGA.
        for (const char *output : {"out.png", "new.ppm", "new.tga"}) {
            SCOPED_TRACE(damaged.file + " to " + output);
            const RunResult result = Tool(folder_, {"convert", damaged.file, output});
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, "tgaiff: " + damaged.file + ": " + Words(damaged) + "\n");
            // Comparing after each run ties a leftover to the conversion that made it. With
            // truncated.tga two good lines come before the failure, so work on the output may
            // already have begun.
            EXPECT_EQ(folder_.Names(), before);
        }
    }
    // The listing shows names only, so the content needs its own check. Once is enough, because
    // nothing in the loop would put the old bytes back.
    EXPECT_EQ(ReadBytes(folder_ / "out.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ToolDamagedFileTest, ConvertOfDamagedNetpbmAndPngInput) {
    struct InputCase {
        std::string name;
        std::string content;
        std::string message;
    };
    // Makes a good PNG and drops its last 20 bytes: the 12 bytes of the closing IEND chunk and 8
    // more from the chunk before it. The check inside is an EXPECT because a fatal ASSERT returns
    // without a value, which a lambda that returns a string cannot do.
    const std::string png = [this] {
        EXPECT_EQ(Tool(folder_, {"convert", "good.tga", "image.png"}).exitStatus, 0);
        const std::vector<uint8_t> bytes = ReadBytes(folder_ / "image.png");
        return std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() - 20));
    }();
    // Each message needs to match only the start of what the tool prints, which is why the row for
    // cut.png can stop after "pixels: " and leave the reason open. In short.ppm, 4 x 4 RGB pixels
    // need 48 bytes and 3 are present; in over.pgm the second sample, 11, is one above the stated
    // maximum.
    const InputCase cases[] = {
        {"short.ppm", "P6\n4 4\n255\nabc", "reading the PPM pixels: the file ends early"},
        {"header.pgm", "P5\n4", "reading the PGM header: the file ends early"},
        {"letters.ppm", "P6\nfour 4\n255\n", "reading the PPM header: the width is not a number"},
        {"huge.pgm", "P5\n70000 1\n255\n",
         "reading the PGM header: the image is 70000 x 1; TGA holds at most 65535 x 65535"},
        {"zero.pam", "P7\nWIDTH 0\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n",
         "reading the PAM header: the image has no pixels"},
        {"depth.pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345",
         "reading the PAM header: the depth is 5; tgaiff reads 1 to 4 (grey, grey with alpha, RGB, RGB with "
         "alpha)"},
        {"over.pgm", "P2\n2 1\n10\n5 11\n", "reading the PGM pixels: a sample is above the maximum value 10"},
        {"bits.pnm", "P4\n8 1\n\xff", "reading the header: a PBM bit map, which tgaiff does not read"},
        {"text.png", "not a png at all",
         "reading the PNG header: not a PNG file (no PNG signature at the start)"},
        {"cut.png", png, "reading the PNG pixels: "},
        {"missing.ppm", "", "opening for reading: opening the file failed (No such file or directory)"},
    };
    for (const InputCase &input : cases) {
        SCOPED_TRACE(input.name);
        // This row is about a file that does not exist, so it is the one input that is not
        // written.
        if (input.name != "missing.ppm") {
            WriteBytes(folder_ / input.name,
                       std::vector<uint8_t>(input.content.begin(), input.content.end()));
        }
        // Taken anew on each pass and after the input is written, because the folder gains a file
        // with nearly every row.
        const std::vector<std::string> before = folder_.Names();
        const RunResult result = Tool(folder_, {"convert", input.name, "out.tga"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.rfind("tgaiff: " + input.name + ": " + input.message, 0), 0u) << result.err;
        EXPECT_EQ(folder_.Names(), before);
    }
}

// A file's content says its format where its name says TGA, which has no
// signature; a missing input gets the same words whatever its ending.
TEST(ToolInputTest, ContentDecidesTheFormatOfATgaName) {
    TempFolder folder;
    // good.tga is both the source of the PNG and the reference for the result: both disguised
    // files hold its pixels, so converting them to TGA must give its exact bytes.
    MakeTga(folder, "good.tga", SmallGrey());
    ASSERT_EQ(Tool(folder, {"convert", "good.tga", "image.png"}).exitStatus, 0);
    fs::rename(folder / "image.png", folder / "png-inside.tga");
    WritePnm(folder / "pnm-inside.tga", SmallGrey(), false);
    for (const std::string kind : {"png", "pnm"}) {
        SCOPED_TRACE(kind);
        const std::string file = kind + "-inside.tga";
        const std::string held = std::string("opening for reading: the file holds a ") +
                                 (kind == "png" ? "PNG" : "Netpbm") + " image, not a TGA image";
        const RunResult info = Tool(folder, {"info", file});
        EXPECT_EQ(info.exitStatus, 1);
        EXPECT_EQ(info.err, "tgaiff: " + file + ": " + held + "\n");
        const RunResult check = Tool(folder, {"check", file});
        EXPECT_EQ(check.exitStatus, 1);
        EXPECT_EQ(check.out, file + ": FAILED: " + held + "\n");
        // By the names alone this is TGA to PNG and a valid request, so the refusal comes with
        // status 1 once the content is known. Naming a.png and b.ppm outright is a usage mistake
        // with status 2.
        const RunResult refused = Tool(folder, {"convert", file, "out.png"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "tgaiff: " + file + ": " + held + ", and tgaiff converts to and from TGA\n");
        EXPECT_FALSE(fs::exists(folder / "out.png"));
        // The same input is accepted when the output is TGA: the content replaces the name as the
        // guide to the input's format, and one side is then TGA as the tool requires.
        const RunResult read = Tool(folder, {"convert", file, "out.tga"});
        ASSERT_EQ(read.exitStatus, 0) << read.err;
        EXPECT_EQ(ReadBytes(folder / "out.tga"), ReadBytes(folder / "good.tga"));
    }
    // The output is chosen so that one side of the conversion is TGA. Otherwise the tool would
    // stop at a usage error and would not try to open the input.
    for (const char *missing : {"missing.tga", "missing.png", "missing.ppm", "missing.pam"}) {
        SCOPED_TRACE(missing);
        const RunResult result =
            Tool(folder, {"convert", missing, std::string(missing) == "missing.tga" ? "out.png" : "out.tga"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err,
                  "tgaiff: " + std::string(missing) +
                      ": opening for reading: opening the file failed (No such file or directory)\n");
    }
}

TEST(ToolConvertTest, OutputsThatCannotBeMadeLeaveNothing) {
    TempFolder folder;
    MakeTga(folder, "good.tga", SmallGrey());
    // A folder that bears the output's name makes the very last step fail, the rename, after all
    // the steps before it have worked.
    fs::create_directory(folder / "taken.png");
    const std::vector<std::string> before = folder.Names();
    // The temporary file is made in the output's own folder, so a folder that does not exist
    // already stops the first step. The message therefore names the folder as well as the output.
    const RunResult noFolder = Tool(folder, {"convert", "good.tga", "nowhere/out.png"});
    EXPECT_EQ(noFolder.exitStatus, 1);
    EXPECT_EQ(
        noFolder.err,
        "tgaiff: nowhere/out.png: creating a temporary file in 'nowhere/': No such file or directory\n");
    // The whole output is written before the rename finds a folder in its way.
    const RunResult onFolder = Tool(folder, {"convert", "good.tga", "taken.png"});
    EXPECT_EQ(onFolder.exitStatus, 1);
    EXPECT_EQ(onFolder.err, "tgaiff: taken.png: renaming the finished output into place: Is a directory\n");
    // After the failed rename a complete temporary file existed, so an unchanged listing shows
    // that it was removed again.
    EXPECT_EQ(folder.Names(), before);
}

// Conversions that change what the image holds, each refused without the option that asks for it.
TEST(ToolConvertTest, LossyChangesNeedTheirOption) {
    TempFolder folder;
    std::mt19937 random(3);
    // The same pixels are stored as PAM and as TGA, so the refusals about alpha are tested with
    // input from either side of the conversion.
    const Pixels rgba = RunnyPixels(random, 30, 4, 4);
    WritePnm(folder / "rgba.pam", rgba, true);
    WriteRgbaTga(folder / "rgba.tga", rgba);
    // 257 colours are one more than a palette holds, which is the smallest image that has to be
    // refused.
    Pixels many{257, 1, 3, 255, {}};
    // The low byte of the counter becomes red and the high byte green, which keeps the colours
    // distinct: 0 gives (0, 0, 7), 255 gives (255, 0, 7) and 256 gives (0, 1, 7).
    for (int color = 0; color < 257; ++color) {
        many.samples.insert(many.samples.end(),
                            {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), 7});
    }
    WritePnm(folder / "many.ppm", many, false);
    std::string deep = "P5\n3 1\n65535\n";
    // Netpbm stores samples above 255 in two bytes, the high one first, so 32768 is written as 128
    // and 0.
    for (const int value : {0, 32768, 65535}) {
        deep += static_cast<char>(value >> 8);
        deep += static_cast<char>(value & 255);
    }
    WriteBytes(folder / "deep.pgm", std::vector<uint8_t>(deep.begin(), deep.end()));

    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string alpha =
        "the image has an alpha channel, which tgaiff cannot write there; --drop-alpha leaves it out\n";
    const Refusal refusals[] = {
        {{"rgba.pam", "out.tga", "--rgb16"}, "tgaiff: rgba.pam: converting to 16-bit TGA: " + alpha},
        {{"rgba.pam", "out.tga", "--palette"}, "tgaiff: rgba.pam: converting to colour-mapped: " + alpha},
        {{"rgba.tga", "out.ppm"}, "tgaiff: rgba.tga: converting to PPM: " + alpha},
        {{"rgba.tga", "out.png", "--palette"}, "tgaiff: rgba.tga: converting to colour-mapped: " + alpha},
        {{"many.ppm", "out.tga", "--palette"},
         "tgaiff: many.ppm: making a palette: the image has more than 256 colours, the most a palette "
         "holds\n"},
        {{"deep.pgm", "out.tga"},
         "tgaiff: deep.pgm: reading the PGM header: its samples have more than 8 bits (maximum value 65535); "
         "--reduce-depth scales them to 8 bits\n"},
    };
    const std::vector<std::string> before = folder.Names();
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.arguments[0] + " to " + refusal.arguments[1]);
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const RunResult result = Tool(folder, arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, refusal.message);
        EXPECT_EQ(folder.Names(), before);
    }
    MakeTga(folder, "colour.tga", RunnyPixels(random, 30, 4, 3));
    const RunResult toGrey = Tool(folder, {"convert", "colour.tga", "out.pgm"});
    EXPECT_EQ(toGrey.err,
              "tgaiff: colour.tga: converting to PGM: the image is RGB and PGM holds grey only; --gray "
              "converts it\n");

    // TGA holds the alpha itself: 32-bit pixels, run-length or not.
    for (const char *option : {"--rle", "--to"}) {
        std::vector<std::string> arguments = {"convert", "rgba.pam", "kept.tga", option};
        if (std::string(option) == "--to") {
            arguments.emplace_back("tga");
        }
        ASSERT_EQ(Tool(folder, arguments).exitStatus, 0) << option;
        const TgaHeader header = ReadTgaHeader(folder / "kept.tga");
        // In a TGA header 2 means uncompressed RGB and 10 the same with run-length packets. The
        // depth of 32 shows that the alpha is stored along with the colours.
        EXPECT_EQ(header.imageType, std::string(option) == "--rle" ? 10 : 2);
        EXPECT_EQ(header.pixelDepth, 32);
        ASSERT_EQ(Tool(folder, {"convert", "kept.tga", "kept.pam"}).exitStatus, 0);
        EXPECT_EQ(ReadPnm(folder / "kept.pam"), rgba) << option;
    }

    // Grey TGA output keeps the alpha as grey with alpha: 16-bit grey pixels,
    // read back as grey in all three colours and the alpha as it was.
    ASSERT_EQ(Tool(folder, {"convert", "rgba.pam", "grey.tga", "--gray"}).exitStatus, 0);
    const TgaHeader grey = ReadTgaHeader(folder / "grey.tga");
    EXPECT_EQ(grey.imageType, 3);
    EXPECT_EQ(grey.pixelDepth, 16);
    ASSERT_EQ(Tool(folder, {"convert", "grey.tga", "grey.pam"}).exitStatus, 0);
    const Pixels greyBack = ReadPnm(folder / "grey.pam");
    // Equal sizes are a condition for the loop, which uses one index for both images. They also
    // show that the grey file came back with four samples a pixel.
    ASSERT_EQ(greyBack.samples.size(), rgba.samples.size());
    for (size_t at = 0; at < rgba.samples.size(); at += 4) {
        ASSERT_EQ(greyBack.samples[at], greyBack.samples[at + 1]) << "pixel " << at / 4;
        ASSERT_EQ(greyBack.samples[at], greyBack.samples[at + 2]) << "pixel " << at / 4;
        ASSERT_EQ(greyBack.samples[at + 3], rgba.samples[at + 3]) << "pixel " << at / 4;
    }

    ASSERT_EQ(Tool(folder, {"convert", "rgba.pam", "dropped.tga", "--drop-alpha"}).exitStatus, 0);
    EXPECT_EQ(ReadTgaHeader(folder / "dropped.tga").pixelDepth, 24);
    ASSERT_EQ(Tool(folder, {"convert", "dropped.tga", "dropped.ppm"}).exitStatus, 0);
    // The expected image takes the first three of every four samples, so it also shows that
    // dropping the alpha leaves the colours as they were and does not blend them.
    Pixels withoutAlpha{rgba.width, rgba.height, 3, 255, {}};
    for (size_t at = 0; at < rgba.samples.size(); at += 4) {
        withoutAlpha.samples.insert(withoutAlpha.samples.end(), rgba.samples.begin() + static_cast<long>(at),
                                    rgba.samples.begin() + static_cast<long>(at + 3));
    }
    EXPECT_EQ(ReadPnm(folder / "dropped.ppm"), withoutAlpha);

    ASSERT_EQ(Tool(folder, {"convert", "deep.pgm", "deep.tga", "--reduce-depth"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "deep.tga", "deep-back.pgm"}).exitStatus, 0);
    // Scaling divides by 65535 / 255 = 257 and rounds to the nearest value: 32768 / 257 is about
    // 127.502 and gives 128, where cutting off the fraction would give 127.
    EXPECT_EQ(ReadPnm(folder / "deep-back.pgm").samples, (std::vector<uint8_t>{0, 128, 255}));
}

// Netpbm to TGA and back: the pixels survive, in every layout the tool writes.
TEST(ToolConvertTest, RoundTripsThroughTga) {
    struct RoundTrip {
        const char *name;
        int32_t channels;
        // The rows with --palette ask for a number of colours of at most 256, so that a palette
        // can hold them. The others pass 0.
        int32_t colors;
        // 31 in the --rgb16 rows, so that the samples already fit into 5 bits and can come back
        // unchanged.
        int32_t maxValue;
        std::vector<std::string> options;
        // The type expected in the header: 1 for colour-mapped, 2 for RGB, 3 for grey, and 8 more
        // when run-length compressed, so 9, 10 and 11.
        int imageType;
        // Bits per stored pixel, not per sample: 8 for a palette index, 16 for grey with alpha as
        // well as for 5-bit RGB.
        int depth;
        const char *back;  // the Netpbm file the TGA goes back to
    };
    // mapped-rle uses 256 colours, the fullest palette there can be. The last row gives
    // --standard-packets without --rle and still expects type 11, so that option asks for
    // compression by itself.
    const RoundTrip trips[] = {
        {"grey", 1, 0, 255, {}, 3, 8, "back.pgm"},
        {"grey-rle", 1, 0, 255, {"--rle"}, 11, 8, "back.pam"},
        {"rgb", 3, 0, 255, {}, 2, 24, "back.ppm"},
        {"rgb-rle", 3, 0, 255, {"--rle"}, 10, 24, "back.pam"},
        {"mapped", 3, 200, 255, {"--palette"}, 1, 8, "back.ppm"},
        {"mapped-rle", 3, 256, 255, {"--palette", "--rle"}, 9, 8, "back.ppm"},
        {"grey-mapped", 1, 20, 255, {"--palette"}, 1, 8, "back.pam"},
        {"rgb16", 3, 0, 31, {"--rgb16"}, 2, 16, "back.ppm"},
        {"rgb16-rle", 3, 0, 31, {"--rgb16", "--rle"}, 10, 16, "back.pam"},
        {"grey-alpha", 2, 0, 255, {}, 3, 16, "back.pam"},
        {"grey-alpha-rle", 2, 0, 255, {"--rle"}, 11, 16, "back.pam"},
        {"grey-alpha-standard-rle", 2, 0, 255, {"--standard-packets"}, 11, 16, "back.pam"},
    };
    for (const RoundTrip &trip : trips) {
        SCOPED_TRACE(trip.name);
        TempFolder folder;
        // A seed taken from the row's name, in place of one shared generator, keeps a row's pixels
        // the same when other rows are added, removed or moved.
        std::mt19937 random(SeedOf(trip.name));
        // A TGA packet covers at most 128 pixels, so a line of 131 needs more than one packet even
        // if it is a single run.
        const Pixels source = RunnyPixels(random, 131, 5, trip.channels, trip.colors, trip.maxValue);
        MakeTga(folder, "image.tga", source, trip.options);
        const TgaHeader header = ReadTgaHeader(folder / "image.tga");
        EXPECT_EQ(header.imageType, trip.imageType);
        EXPECT_EQ(header.pixelDepth, trip.depth);
        const RunResult back = Tool(folder, {"convert", "image.tga", trip.back});
        ASSERT_EQ(back.exitStatus, 0) << back.err;
        EXPECT_EQ(back.err, "");
        const Pixels result = ReadPnm(folder / trip.back);
        // Grey survives as grey; a palette of grey levels comes back as RGB from a PAM.
        EXPECT_EQ(AsRgba(result), AsRgba(source));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{trip.back, "image.tga"}));
    }
}

TEST(ToolConvertTest, PalettesAndTgaLayoutsSurvivePngAndReencoding) {
    TempFolder folder;
    std::mt19937 random(17);
    MakeTga(folder, "mapped.tga", RunnyPixels(random, 140, 6, 3, 60), {"--palette", "--rle"});
    // Through PNG and back: the same palette in the same order, so the same bytes.
    ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "mapped.png"}).exitStatus, 0);
    // --palette is not repeated because the palette travels inside the PNG. --rle has to be, since
    // a PNG says nothing of how a TGA was packed, and without it the bytes could not match.
    ASSERT_EQ(Tool(folder, {"convert", "mapped.png", "again.tga", "--rle"}).exitStatus, 0);
    EXPECT_EQ(ReadBytes(folder / "again.tga"), ReadBytes(folder / "mapped.tga"));
    // TGA to TGA in place: uncompressed now, the pixels unchanged.
    ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "before.ppm"}).exitStatus, 0);
    // Input and output are the same file, so before.ppm has to be made first. Leaving out --rle
    // turns image type 9 into 1: the output does not inherit the compression of its input.
    ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "mapped.tga"}).exitStatus, 0);
    EXPECT_EQ(ReadTgaHeader(folder / "mapped.tga").imageType, 1);
    ASSERT_EQ(Tool(folder, {"convert", "mapped.tga", "after.ppm"}).exitStatus, 0);
    EXPECT_EQ(ReadBytes(folder / "after.ppm"), ReadBytes(folder / "before.ppm"));
    // 16-bit pixels through PNG: the 5-bit samples come back.
    const Pixels fiveBit = RunnyPixels(random, 40, 3, 3, 0, 31);
    MakeTga(folder, "rgb16.tga", fiveBit, {"--rgb16"});
    // PNG has no 5-bit samples, so these have to be widened on the way out and narrowed on the way
    // back. Equal files show that the two steps undo each other.
    ASSERT_EQ(Tool(folder, {"convert", "rgb16.tga", "rgb16.png"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "rgb16.png", "rgb16-again.tga", "--rgb16"}).exitStatus, 0);
    EXPECT_EQ(ReadBytes(folder / "rgb16-again.tga"), ReadBytes(folder / "rgb16.tga"));
}

TEST(ToolConvertTest, GreyAndSampleScaling) {
    TempFolder folder;
    std::mt19937 random(23);
    const Pixels colour = RunnyPixels(random, 50, 3, 3);
    WritePnm(folder / "colour.ppm", colour, false);
    ASSERT_EQ(Tool(folder, {"convert", "colour.ppm", "grey.tga", "--gray"}).exitStatus, 0);
    EXPECT_EQ(ReadTgaHeader(folder / "grey.tga").imageType, 3);
    ASSERT_EQ(Tool(folder, {"convert", "grey.tga", "grey.pgm"}).exitStatus, 0);
    Pixels luminance{colour.width, colour.height, 1, 255, {}};
    for (size_t at = 0; at < colour.samples.size(); at += 3) {
        // The weights add up to 1000, so white stays 255: 255 * 1000, plus 500, divided by 1000.
        // Even that largest sum fits easily into 32 bits.
        const uint32_t weighted =
            299u * colour.samples[at] + 587u * colour.samples[at + 1] + 114u * colour.samples[at + 2];
        // Adding half the divisor rounds to the nearest value in whole numbers. Pure red of 255
        // gives 76245, then 76745 and so 76.
        luminance.samples.push_back(static_cast<uint8_t>((weighted + 500) / 1000));
    }
    EXPECT_EQ(ReadPnm(folder / "grey.pgm"), luminance);

    // A plain PGM of maximum value 15, with comments: scaled to 8 bits on the way to TGA.
    const std::string plain = "P2\n# made by hand\n4 1 # width, height\n15\n0 5 10\n15\n";
    WriteBytes(folder / "plain.pgm", std::vector<uint8_t>(plain.begin(), plain.end()));
    ASSERT_EQ(Tool(folder, {"convert", "plain.pgm", "plain.tga"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "plain.tga", "plain-back.pgm"}).exitStatus, 0);
    // From a maximum of 15 to one of 255 the factor is 17, so 5 becomes 85 and 10 becomes 170.
    EXPECT_EQ(ReadPnm(folder / "plain-back.pgm").samples, (std::vector<uint8_t>{0, 85, 170, 255}));

    // 8-bit samples to 16-bit pixels: rounded to the nearest 5-bit value.
    const Pixels eight{4, 1, 3, 255, {0, 4, 5, 8, 127, 128, 200, 251, 252, 255, 255, 255}};
    WritePnm(folder / "eight.ppm", eight, false);
    ASSERT_EQ(Tool(folder, {"convert", "eight.ppm", "eight.tga", "--rgb16"}).exitStatus, 0);
    ASSERT_EQ(Tool(folder, {"convert", "eight.tga", "eight-back.ppm"}).exitStatus, 0);
    Pixels expected = eight;
    // 16-bit TGA goes back to a PPM with a maximum value of 31: the 5-bit samples are written as
    // they are and not stretched to 255.
    expected.maxValue = 31;
    for (uint8_t &sample : expected.samples) {
        sample = static_cast<uint8_t>((sample * 31 + 127) / 255);
    }
    EXPECT_EQ(ReadPnm(folder / "eight-back.ppm"), expected);
}

TEST(ToolPluginTest, ChosenByOptionOrEnvironment) {
    TempFolder folder;
    MakeTga(folder, "good.tga", SmallGrey());
    const std::string missing = (folder / "no-such-plugin.so").string();
    const RunResult byOption = Tool(folder, {"info", "--plugin", missing, "good.tga"});
    EXPECT_EQ(byOption.exitStatus, 1);
    // Only the start is compared, because what follows the colon is the reason for the failed load
    // and is not fixed by this test.
    EXPECT_EQ(byOption.err.rfind("tgaiff: cannot load the plug-in '" + missing + "': ", 0), 0u)
        << byOption.err;
    const RunResult byEnvironment = Tool(folder, {"check", "good.tga"}, {"TGAIFF_PLUGIN=" + missing});
    EXPECT_EQ(byEnvironment.exitStatus, 1);
    EXPECT_EQ(byEnvironment.err.rfind("tgaiff: cannot load the plug-in '" + missing + "': ", 0), 0u);
    // The option wins over the environment.
    const RunResult both = Tool(folder, {"check", "--plugin=" + std::string(TGAIFF_PLUGIN_PATH), "good.tga"},
                                {"TGAIFF_PLUGIN=" + missing});
    EXPECT_EQ(both.exitStatus, 0) << both.err;
    // This one gets past loading and fails at the next step, the search for the plug-in's
    // functions. All six names are listed in one message, not just the first that is lacking.
    const RunResult notPlugin = Tool(folder, {"info", "--plugin", TGAIFF_NOT_A_PLUGIN, "good.tga"});
    EXPECT_EQ(notPlugin.exitStatus, 1);
    EXPECT_EQ(notPlugin.err,
              "tgaiff: '" + std::string(TGAIFF_NOT_A_PLUGIN) +
                  "' is not a tgaiff plug-in: it lacks IFFOpen, IFFClose, IFFGetLine, IFFPutLine, "
                  "IFFSeek, IFFControl\n");
}

// The tool finds the plug-in beside itself or in the library folder of an
// installed tree, and nowhere else: not in the current folder.
TEST(ToolPluginTest, FoundFromTheProgramsOwnFolder) {
    TempFolder folder;
    MakeTga(folder, "good.tga", SmallGrey());
    fs::create_directories(folder / "tree/bin");
    // The tool is copied so that its own folder holds no plug-in at first. The runs below call
    // RunProgram directly, because Tool would start the program at kTool.
    const fs::path tool = folder / "tree/bin/tgaiff";
    fs::copy_file(kTool, tool);
    // Where an installed tree keeps the plug-in, given relative to the program's folder. Nothing
    // is put there until the run without a plug-in has failed.
    const fs::path library = folder / "tree/bin" / TGAIFF_PLUGIN_INSTALL_FOLDER / TGAIFF_PLUGIN_FILE;
    // A plug-in in the current folder is not taken.
    fs::copy_file(TGAIFF_PLUGIN_PATH, folder / TGAIFF_PLUGIN_FILE);
    const RunResult alone = RunProgram({tool.string(), "check", "good.tga"}, folder.path());
    EXPECT_EQ(alone.exitStatus, 1);
    // The message lists both places that were searched, the program's own folder and then the
    // library folder, and the two ways to name the plug-in instead.
    EXPECT_EQ(alone.err, "tgaiff: cannot find the plug-in: neither " + (folder / "tree/bin").string() + "/" +
                             TGAIFF_PLUGIN_FILE + " nor " + (folder / "tree/bin").string() + "/" +
                             TGAIFF_PLUGIN_INSTALL_FOLDER + "/" + TGAIFF_PLUGIN_FILE +
                             " exists; name it with --plugin PATH or TGAIFF_PLUGIN\n");
    // A bare name is a file in the current folder, as the user typed it.
    const RunResult bare =
        RunProgram({tool.string(), "check", "--plugin", TGAIFF_PLUGIN_FILE, "good.tga"}, folder.path());
    EXPECT_EQ(bare.exitStatus, 0) << bare.err;

    fs::create_directories(library.parent_path());
    fs::copy_file(TGAIFF_PLUGIN_PATH, library);
    const RunResult installed = RunProgram({tool.string(), "check", "good.tga"}, folder.path());
    EXPECT_EQ(installed.exitStatus, 0) << installed.err;
    EXPECT_EQ(installed.out, "good.tga: OK\n");
    // The installed plug-in has to be gone before the last run, or that run would succeed without
    // showing that the one beside the program is found.
    fs::remove(library);
    fs::copy_file(TGAIFF_PLUGIN_PATH, folder / "tree/bin" / TGAIFF_PLUGIN_FILE);
    const RunResult beside = RunProgram({tool.string(), "check", "good.tga"}, folder.path());
    EXPECT_EQ(beside.exitStatus, 0) << beside.err;
}

}  // namespace
}  // namespace tgaiff::tool::test
