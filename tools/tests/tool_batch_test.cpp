// The batch forms end to end: many files and folders at once, on several
// threads, against the one-file form; failures, clashes, exit statuses, an
// interrupt in the middle, the progress line on a terminal, and info and
// check keeping the order of their files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"

extern char **environ;

namespace tgaiff::tool::test {
namespace {

// Runs the tool with `folder` as its working folder, so that tests can use relative paths and
// compare messages that repeat them word for word.
RunResult Tool(const fs::path &folder, const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder);
}

// The newline at the end of the text adds no empty line: "a\nb\n" gives two lines and an empty
// text none. The line counts and the uses of back() below rely on that.
[[nodiscard]] std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

[[nodiscard]] std::string WithEnding(const std::string &relative, const std::string &ending) {
    return fs::path(relative).replace_extension(ending).string();
}

// Every file below `root`, by its path below it, with its bytes.
[[nodiscard]] std::map<std::string, std::vector<uint8_t>> TreeOf(const fs::path &root) {
    // The map sorts by path, so two trees compare equal whatever order the walk finds their files
    // in. Folders have no entry, while a left-over temporary file has one and makes a comparison
    // fail.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).string()] = ReadBytes(entry.path());
        }
    }
    return files;
}

[[nodiscard]] std::set<std::string> KeysOf(const std::map<std::string, std::vector<uint8_t>> &files) {
    std::set<std::string> keys;
    for (const auto &[name, bytes] : files) {
        keys.insert(name);
    }
    return keys;
}

// A tree of small images of every kind the tool reads, in nested folders,
// with broken files among them and files of other formats.
struct Tree {
    std::vector<std::string> good;    // paths below the tree that convert
    std::vector<std::string> broken;  // paths below the tree that fail
    size_t others = 0;                // files of other formats, skipped
};

// Builds the tree in `root` and keeps intermediate files in `work`, beside it, where a batch over
// the tree does not meet them. The fixed seed gives the same images on each run. There are 284
// good files, 10 broken and 4 of other formats, so a batch is expected to end with "converted 284
// of 294 files, 10 failed, 4 skipped".
Tree MakeTree(const fs::path &work, const fs::path &root) {
    Tree tree;
    const char *const folders[] = {"a", "b/c", "b/d", "e/f/g", ""};
    for (const char *folder : folders) {
        fs::create_directories(root / folder);
    }
    std::mt19937 random(SeedOf("batch tree"));
    // Netpbm files of every kind and many sizes: grey, RGB, RGB with alpha, grey with alpha, few colours.
    for (int at = 0; at < 260; ++at) {
        // The same remainder picks kind and folder, so each folder gets one kind from this loop:
        // image 7 is RGB with alpha in b/d, 2 by 6 pixels, and image 9 is RGB of few colours in
        // the root.
        const int kind = at % 5;
        const int32_t width = 1 + (at * 7) % 48;
        const int32_t height = 1 + (at * 5) % 30;
        const int32_t channels = kind == 0 ? 1 : kind == 1 || kind == 4 ? 3 : kind == 2 ? 4 : 2;
        const Pixels pixels = RunnyPixels(random, width, height, channels, kind == 4 ? 9 : 0);
        const bool pam = channels == 2 || channels == 4;
        // No slash goes before a name in the root: "/img-4.ppm" would be an absolute path, and
        // `root / name` would then drop `root`. The number keeps base names apart, as two inputs
        // in one folder that differ by ending alone would clash over one .tga output.
        const std::string name = std::string(folders[at % 5]) + (at % 5 == 4 ? "" : "/") + "img-" +
                                 std::to_string(at) +
                                 (pam             ? ".pam"
                                  : channels == 1 ? ".pgm"
                                                  : ".ppm");
        WritePnm(root / name, pixels, pam);
        tree.good.push_back(name);
    }
    // PNG and TGA files, made by the one-file form from Netpbm sources outside the tree.
    const std::vector<std::vector<std::string>> tgaOptions = {
        {"--to", "tga"}, {"--rle"}, {"--palette"}, {"--rgb16", "--rle"}};
    for (int at = 0; at < 24; ++at) {
        const bool png = at % 2 == 0;
        // Even numbers make PNG files, so halving lets the odd ones step through all four option
        // sets: 1 plain, 3 --rle, 5 --palette, 7 --rgb16 with --rle, 9 plain again.
        const std::vector<std::string> &options = tgaOptions[static_cast<size_t>(at / 2) % tgaOptions.size()];
        const bool rgb16 = !png && options.front() == "--rgb16";
        // --rgb16 falls on 7, 15 and 23, which all leave 3 when divided by 4 and would be grey by
        // the first test; the second gives them three channels.
        const Pixels pixels = RunnyPixels(random, 3 + at, 2 + at % 7, at % 4 < 2 || rgb16 ? 3 : 1, 12);
        WritePnm(work / "source.pam", pixels, true);
        const std::string name = std::string(folders[(at + 1) % 5]) + ((at + 1) % 5 == 4 ? "" : "/") +
                                 (png ? "pic-" : "tex-") + std::to_string(at) + (png ? ".png" : ".tga");
        // A PNG takes two runs, since the tool converts only where one side is TGA: source.pam to
        // source.tga here, then source.tga to the PNG. Later passes overwrite both intermediate
        // files.
        std::vector<std::string> arguments = {"convert", "source.pam",
                                              png ? "source.tga" : (root / name).string()};
        if (!png) {
            arguments.insert(arguments.end(), options.begin(), options.end());
        }
        const RunResult made = Tool(work, arguments);
        EXPECT_EQ(made.exitStatus, 0) << made.err;
        if (png) {
            const RunResult again = Tool(work, {"convert", "source.tga", (root / name).string()});
            EXPECT_EQ(again.exitStatus, 0) << again.err;
        }
        tree.good.push_back(name);
    }
    // Broken: cut files of each format, empty ones, text under image names.
    auto cutCopy = [&](const std::string &from, const std::string &to, size_t keep) {
        std::vector<uint8_t> bytes = ReadBytes(root / from);
        bytes.resize(std::min(keep, bytes.size() - 1));
        WriteBytes(root / to, bytes);
        tree.broken.push_back(to);
    };
    cutCopy("a/img-5.ppm", "a/cut-1.ppm", 30);
    cutCopy("b/c/img-6.pgm", "b/c/cut-2.pgm", 20);
    cutCopy("e/f/g/img-8.pam", "e/f/g/cut-3.pam", 90);
    cutCopy("a/pic-4.png", "a/cut-4.png", 50);
    cutCopy("b/c/tex-1.tga", "b/c/cut-5.tga", 20);
    // The numbers differ because all three files lie in b/d and would become .tga files there; a
    // shared base name would be refused as a clash before any file was tried.
    for (const char *name : {"b/d/empty-1.ppm", "b/d/empty-2.png", "b/d/empty-3.tga"}) {
        WriteBytes(root / name, {});
        tree.broken.push_back(name);
    }
    const std::string text = "not an image\n";
    for (const char *name : {"e/f/g/words.ppm", "words.tga"}) {
        WriteBytes(root / name, std::vector<uint8_t>(text.begin(), text.end()));
        tree.broken.push_back(name);
    }
    // The walk passes these endings by and counts the files as skipped, which fails nothing. The
    // same text under .ppm and .tga above does fail, because there the name promises an image.
    for (const char *name : {"a/notes.txt", "b/photo.jpg", "README", "e/f/data.bin"}) {
        WriteBytes(root / name, std::vector<uint8_t>(text.begin(), text.end()));
        ++tree.others;
    }
    return tree;
}

// `total` leaves out the skipped files: Summary(1, 2, 1, 0) is "converted 1 of 2 files, 1 failed,
// 0 skipped". There is no newline, because some callers compare a line from Lines() and others add
// it themselves.
[[nodiscard]] std::string Summary(size_t converted, size_t total, size_t failed, size_t skipped) {
    return "converted " + std::to_string(converted) + " of " + std::to_string(total) + " files, " +
           std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped";
}

// What a batch says: one line for each broken file, naming it, and the summary.
void ExpectFailuresNamed(const RunResult &result, const Tree &tree, const std::string &prefix) {
    // Failure lines may come in any order when several jobs run, so only the summary has a fixed
    // place, the last. It is checked and removed, and the rest are compared as a multiset, where a
    // file named twice shows too. An ASSERT in here ends this helper alone; the calling test goes
    // on.
    std::vector<std::string> lines = Lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Summary(tree.good.size(), tree.good.size() + tree.broken.size(),
                                    tree.broken.size(), tree.others));
    lines.pop_back();
    std::multiset<std::string> named;
    for (const std::string &line : lines) {
        // The search starts at 8, past "tgaiff: ", whose own colon would match first. In "tgaiff:
        // tree/words.tga: ..." with the prefix "tree/" the colon is found at 22, and the name is
        // the 22 - 8 - 5 = 9 characters from 13, "words.tga".
        const size_t end = line.find(": ", 8);
        ASSERT_EQ(line.rfind("tgaiff: " + prefix, 0), 0u) << line;
        named.insert(line.substr(8 + prefix.size(), end - 8 - prefix.size()));
    }
    EXPECT_EQ(named, std::multiset<std::string>(tree.broken.begin(), tree.broken.end()));
    EXPECT_EQ(result.err.find('\r'), std::string::npos) << "a progress line on a pipe";
}

// Converts one tree with 1 and with 8 jobs and compares the two results, then compares samples
// with single conversions, then takes the TGA files on to PNG in the same way. The later steps
// read the folder tga-j8 that the second run leaves, so the order of the parts matters.
TEST(ToolBatchTest, ATreeConvertsTheSameAtAnyJobCountAndAsOneFileAtATime) {
    TempFolder folder;
    const Tree tree = MakeTree(folder.path(), folder / "tree");
    std::set<std::string> expected;
    for (const std::string &name : tree.good) {
        expected.insert(WithEnding(name, ".tga"));
    }
    std::map<std::string, std::vector<uint8_t>> outputs[2];
    std::vector<std::string> messages[2];
    const char *const jobs[] = {"1", "8"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(jobs[run]);
        const std::string out = std::string("tga-j") + jobs[run];
        const RunResult result = Tool(folder.path(), {"convert", "--recursive", "tree", "--out-dir", out,
                                                      "--to", "tga", "-j", jobs[run]});
        EXPECT_EQ(result.exitStatus, 1);
        ExpectFailuresNamed(result, tree, "tree/");
        outputs[run] = TreeOf(folder / out);
        // The layout below the tree, every good file converted, nothing of a broken one or a temporary.
        EXPECT_EQ(KeysOf(outputs[run]), expected);
        // Sorted, because eight jobs may report their failures in another order than one job does;
        // the texts themselves must agree.
        messages[run] = Lines(result.err);
        std::sort(messages[run].begin(), messages[run].end());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(messages[0], messages[1]);
    // Each output is the one-file form's, byte for byte: every kind and format, a file in five.
    for (size_t at = 0; at < tree.good.size(); at += 5) {
        const std::string &name = tree.good[at];
        SCOPED_TRACE(name);
        const RunResult one = Tool(folder.path(), {"convert", "tree/" + name, "one.tga"});
        ASSERT_EQ(one.exitStatus, 0) << one.err;
        EXPECT_EQ(ReadBytes(folder / "one.tga"), outputs[1][WithEnding(name, ".tga")]);
    }

    // And back to PNG: every TGA file below the folder, the same at -j 3 and -j 8.
    std::map<std::string, std::vector<uint8_t>> pngs[2];
    const char *const pngJobs[] = {"3", "8"};
    for (int run = 0; run < 2; ++run) {
        const std::string out = std::string("png-j") + pngJobs[run];
        const RunResult result = Tool(folder.path(), {"convert", "--recursive", "tga-j8", "--out-dir", out,
                                                      "--to", "png", "-j", pngJobs[run]});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, Summary(expected.size(), expected.size(), 0, 0) + "\n");
        pngs[run] = TreeOf(folder / out);
    }
    EXPECT_EQ(pngs[0], pngs[1]);
    EXPECT_EQ(pngs[0].size(), expected.size());
    // Entry 17 is b/d/img-17.pam, RGB with alpha, so this sample follows an alpha channel through
    // TGA to PNG.
    const std::string sample = tree.good[17];
    ASSERT_EQ(Tool(folder.path(), {"convert", "tga-j8/" + WithEnding(sample, ".tga"), "one.png"}).exitStatus,
              0);
    EXPECT_EQ(ReadBytes(folder / "one.png"), pngs[0][WithEnding(sample, ".png")]);
}

// Named inputs lose their folders: x/y/b.ppm becomes out/new/b.tga, not out/new/x/y/b.tga. The
// tool makes both levels of the missing output folder, and --quiet still lets the summary through.
TEST(ToolBatchTest, NamedInputsGoIntoTheFolderByTheirNames) {
    TempFolder folder;
    std::mt19937 random(SeedOf("named inputs"));
    fs::create_directories(folder / "x/y");
    WritePnm(folder / "x/y/b.ppm", RunnyPixels(random, 5, 4, 3), false);
    WritePnm(folder / "c.pgm", RunnyPixels(random, 6, 2, 1), false);
    const RunResult result = Tool(folder.path(), {"convert", "x/y/b.ppm", "c.pgm", "--out-dir", "out/new",
                                                  "--to", "tga", "--rle", "--quiet"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, Summary(2, 2, 0, 0) + "\n");
    EXPECT_EQ(KeysOf(TreeOf(folder / "out/new")), (std::set<std::string>{"b.tga", "c.tga"}));
    EXPECT_EQ(ReadTgaHeader(folder / "out/new/b.tga").imageType, 10);
    // A folder named without --recursive is one failed input, in the words of every command.
    const RunResult folderNamed =
        Tool(folder.path(), {"convert", "x", "c.pgm", "--out-dir", "out2", "--to", "tga"});
    // Such an input costs only its own place: c.pgm is still converted, and the status is 1, not
    // the 2 of a usage mistake.
    EXPECT_EQ(folderNamed.exitStatus, 1);
    EXPECT_EQ(folderNamed.err, "tgaiff: x: is a folder\n" + Summary(1, 2, 1, 0) + "\n");
}

// An output folder below an input folder is left out of the walk, so that
// outputs never become inputs; the files already in it are counted and named.
TEST(ToolBatchTest, AnOutputFolderBelowAnInputIsSkippedAndSaidToBe) {
    // The walk of `in` meets its own output folder in/a, which holds p.ppm and deeper/q.pgm. Those
    // are the 2 skipped; b/p.ppm and m.pgm are the 2 converted, and they keep their paths below
    // `in`.
    std::mt19937 random(SeedOf("output folder below an input"));
    struct OutputInsideCase {
        std::vector<std::string> options;
        std::string err;
    };
    const OutputInsideCase cases[] = {
        {{}, "tgaiff: in/a: the output folder, left out: 2 files skipped\n" + Summary(2, 2, 0, 2) + "\n"},
        {{"--quiet"}, Summary(2, 2, 0, 2) + "\n"},
    };
    for (const OutputInsideCase &inside : cases) {
        SCOPED_TRACE(inside.options.empty() ? "plain" : inside.options[0]);
        // Each case gets a new folder: the first run leaves b/p.tga and m.tga in in/a, and a
        // second run over them would count 4 skipped files.
        TempFolder folder;
        fs::create_directories(folder / "in/a/deeper");
        fs::create_directories(folder / "in/b");
        WritePnm(folder / "in/a/p.ppm", RunnyPixels(random, 3, 2, 3), false);
        WritePnm(folder / "in/a/deeper/q.pgm", RunnyPixels(random, 2, 2, 1), false);
        WritePnm(folder / "in/b/p.ppm", RunnyPixels(random, 4, 2, 3), false);
        WritePnm(folder / "in/m.pgm", RunnyPixels(random, 2, 3, 1), false);
        std::vector<std::string> arguments = {"convert", "--recursive", "in", "--out-dir",
                                              "in/a",    "--to",        "tga"};
        arguments.insert(arguments.end(), inside.options.begin(), inside.options.end());
        const RunResult result = Tool(folder.path(), arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, inside.err);
        // The exact set shows that the old files stay and that there is no a/p.tga, which a walk
        // into the output folder would have made.
        EXPECT_EQ(KeysOf(TreeOf(folder / "in/a")),
                  (std::set<std::string>{"b/p.tga", "deeper/q.pgm", "m.tga", "p.ppm"}));
    }
}

TEST(ToolBatchTest, ClashesAreRefusedBeforeAnythingIsWritten) {
    TempFolder folder;
    std::mt19937 random(SeedOf("clashes"));
    for (const char *name : {"a/x.ppm", "b/x.pgm", "c/x.ppm", "d/sub/x.ppm"}) {
        fs::create_directories((folder / name).parent_path());
        WritePnm(folder / name,
                 RunnyPixels(random, 2, 2, std::string(name).find("pgm") != std::string::npos ? 1 : 3),
                 false);
    }
    struct ClashCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A named file goes to its bare name, a walked file to its path below the folder given, so
    // d/sub/x.ppm, walked from d/sub, and a/x.ppm, named, both come to out/x.tga. Each later input
    // is reported against the first to claim the name, hence a with b and a with c, not b with c.
    const ClashCase cases[] = {
        {{"a/x.ppm", "b/x.pgm", "c/x.ppm"},
         "tgaiff convert: 'a/x.ppm' and 'b/x.pgm' would both be written as 'out/x.tga'\n"
         "tgaiff convert: 'a/x.ppm' and 'c/x.ppm' would both be written as 'out/x.tga'\n"},
        // Two folders whose files lie at the same place below each.
        {{"--recursive", "c", "a"},
         "tgaiff convert: 'c/x.ppm' and 'a/x.ppm' would both be written as 'out/x.tga'\n"},
        {{"--recursive", "d/sub", "a/x.ppm"},
         "tgaiff convert: 'd/sub/x.ppm' and 'a/x.ppm' would both be written as 'out/x.tga'\n"},
    };
    for (const ClashCase &clash : cases) {
        std::vector<std::string> arguments = {"convert", "--to", "tga", "--out-dir", "out"};
        arguments.insert(arguments.end(), clash.arguments.begin(), clash.arguments.end());
        const RunResult result = Tool(folder.path(), arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, clash.message);
        // Not even the output folder may exist, so the names have to be worked out before the
        // folder is made.
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

// Each command must end with status 2 and leave the folder as it was. One wrong argument refuses
// the command as a whole, so a.ppm is not converted even when only notes.txt is at fault.
TEST(ToolBatchTest, UsageMistakesChangeNothing) {
    TempFolder folder;
    WritePnm(folder / "a.ppm", Pixels{1, 1, 3, 255, {1, 2, 3}}, false);
    WriteBytes(folder / "notes.txt", {'x'});
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string help = " (see tgaiff convert --help)\n";
    const UsageCase cases[] = {
        {{"a.ppm", "--out-dir", "out"}, "--out-dir needs --to FORMAT, the format of the outputs"},
        {{"--out-dir", "out", "--to", "tga"}, "no input named"},
        {{"a.ppm", "--out-dir", "out", "--to", "jpg"}, "--to takes tga, png, ppm, pgm or pam, not 'jpg'"},
        {{"a.ppm", "--out-dir", "out", "--to", "tga", "-j", "0"},
         "-j takes a number of files at once, 1 to 1024, not '0'"},
        {{"a.ppm", "--out-dir", "out", "--to", "tga", "-jmany"},
         "-j takes a number of files at once, 1 to 1024, not 'many'"},
        {{"a.ppm", "b.tga", "--recursive"}, "--recursive, -j, --quiet and --fail-fast go with --out-dir DIR"},
        {{"a.ppm", "b.tga", "-j4"}, "--recursive, -j, --quiet and --fail-fast go with --out-dir DIR"},
        {{"a.ppm", "notes.txt", "--out-dir", "out", "--to", "tga"},
         "cannot tell the format of 'notes.txt' from its name: use .tga, .png, .ppm, .pgm, .pam or .pnm"},
        {{"a.ppm", "--out-dir", "out", "--to", "png"}, "one side must be TGA: 'a.ppm' to PNG"},
        {{"a.ppm", "-", "--out-dir", "out", "--to", "tga"},
         "standard input cannot be one of the inputs of --out-dir"},
        {{"a.ppm", "--out-dir", "out", "--to", "png", "--rle"}, "--rle applies to TGA output only"},
    };
    const std::vector<std::string> before = folder.Names();
    for (const UsageCase &usage : cases) {
        SCOPED_TRACE(usage.message);
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), usage.arguments.begin(), usage.arguments.end());
        const RunResult result = Tool(folder.path(), arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "tgaiff convert: " + usage.message + help);
        EXPECT_EQ(folder.Names(), before);
    }
}

// The status is 0 when every file converts, 1 when a file fails, and 3 when a file is only partly
// recovered under --partial. When both happen it is 1, so a failure outranks a partial result.
TEST(ToolBatchTest, ExitStatusesAndFailFast) {
    TempFolder folder;
    std::mt19937 random(SeedOf("statuses"));
    WritePnm(folder / "good.ppm", RunnyPixels(random, 7, 5, 3), false);
    WritePnm(folder / "also.pgm", RunnyPixels(random, 7, 5, 1), false);
    ASSERT_EQ(Tool(folder.path(), {"convert", "good.ppm", "whole.tga"}).exitStatus, 0);
    std::vector<uint8_t> cut = ReadBytes(folder / "whole.tga");
    // The cut leaves the 18-byte header whole: 7 x 5 x 3 = 105 bytes of pixels follow it, more
    // than the 30 taken away. That gives --partial something to recover.
    cut.resize(cut.size() - 30);
    WriteBytes(folder / "cut.tga", cut);
    WriteBytes(folder / "bad.ppm", {'P', '6', '\n'});
    struct StatusCase {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> outputs;
        std::string last;  // the summary line
    };
    // A partly recovered file counts as converted in the summary; only the status 3 tells it
    // apart. The --fail-fast case needs -j 1: with more jobs good.ppm could already be running
    // when bad.ppm fails, and "2 not started" would vary.
    const StatusCase cases[] = {
        {{"good.ppm", "also.pgm"}, 0, {"also.tga", "good.tga"}, Summary(2, 2, 0, 0)},
        {{"bad.ppm", "good.ppm"}, 1, {"good.tga"}, Summary(1, 2, 1, 0)},
        {{"--partial", "cut.tga", "whole.tga", "--to", "ppm"},
         3,
         {"cut.ppm", "whole.ppm"},
         Summary(2, 2, 0, 0)},
        {{"--partial", "cut.tga", "bad.ppm"}, 1, {"cut.tga"}, Summary(1, 2, 1, 0)},
        {{"--fail-fast", "-j", "1", "bad.ppm", "good.ppm", "also.pgm"},
         1,
         {},
         Summary(0, 3, 1, 0) + "; stopped at the first failure, 2 not started"},
    };
    for (const StatusCase &status : cases) {
        SCOPED_TRACE(status.last);
        // A folder for each case, so that Names() lists the outputs of that case alone.
        TempFolder out;
        std::vector<std::string> arguments = {"convert", "--out-dir", out.path().string()};
        arguments.insert(arguments.end(), status.arguments.begin(), status.arguments.end());
        if (std::find(arguments.begin(), arguments.end(), "--to") == arguments.end()) {
            arguments.insert(arguments.end(), {"--to", "tga"});
        }
        const RunResult result = Tool(folder.path(), arguments);
        EXPECT_EQ(result.exitStatus, status.status) << result.err;
        EXPECT_EQ(out.Names(), status.outputs);
        ASSERT_FALSE(Lines(result.err).empty());
        EXPECT_EQ(Lines(result.err).back(), status.last);
    }
}

// An output that cannot take its name (a folder has it) fails its file alone,
// at the last step, and leaves no temporary file; the others are all there.
TEST(ToolBatchTest, AnOutputThatCannotTakeItsNameFailsItsFileAlone) {
    TempFolder folder;
    std::mt19937 random(SeedOf("taken name"));
    std::vector<std::string> arguments = {"convert", "--out-dir", "out", "--to", "tga", "-j", "3"};
    std::vector<std::string> expected;
    for (int at = 0; at < 12; ++at) {
        const std::string name = "in-" + std::to_string(at);
        WritePnm(folder / (name + ".ppm"), RunnyPixels(random, 9, 4, 3), false);
        arguments.push_back(name + ".ppm");
        if (at != 7) {
            expected.push_back(name + ".tga");
        }
    }
    // A file cannot be renamed over a folder, so number 7 fails at its last step, after its
    // conversion has worked. The other 11 outputs must still be there, and the temporary file of
    // number 7 must be gone.
    fs::create_directories(folder / "out/in-7.tga");
    const RunResult result = Tool(folder.path(), arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "tgaiff: out/in-7.tga: renaming the finished output into place: Is a directory\n" +
                              Summary(11, 12, 1, 0) + "\n");
    // Every regular file below the folder, temporary files included.
    EXPECT_EQ(KeysOf(TreeOf(folder / "out")), std::set<std::string>(expected.begin(), expected.end()));
    EXPECT_TRUE(fs::is_directory(folder / "out/in-7.tga"));
}

// A child with the stop signals at their defaults, its output in files, left running.
class RunningTool {
public:
    // Starts the tool and returns at once, so that the test can act while it runs. `args` points
    // into the strings of `argv`, so `argv` must not change or go away before posix_spawn has
    // returned.
    RunningTool(const fs::path &folder, const std::vector<std::string> &arguments)
        : err_(folder / "err.txt") {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char *> args;
        for (std::string &argument : argv) {
            args.push_back(argument.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Errors go to a file and not a pipe: nobody reads while the child runs, and a full pipe
        // would stop it.
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigset_t none;
        sigemptyset(&none);
        // A child inherits ignored and blocked signals. If the test itself ran with SIGINT
        // ignored, the tool could start that way too and not end by the signal sent to it. Both
        // settings take effect only through the flags set below.
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // posix_spawn returns an error number, not -1, so 0 alone means success. Without a child
        // there is nothing to signal, and kill with a process number of 0 would reach the test's
        // own process group, so the destructor looks at started_ first.
        started_ = posix_spawn(&child_, args[0], &actions, &attributes, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~RunningTool() {
        // Matters when a failed ASSERT leaves the test early: the child is killed and reaped, so
        // it does not write on into a folder that is being removed. After Wait the process number
        // may belong to another process, so waited_ holds the signal back.
        if (started_ && !waited_) {
            (void)kill(child_, SIGKILL);
            (void)Wait();
        }
    }
    [[nodiscard]] bool started() const { return started_; }
    void Signal(int signal) const { (void)kill(child_, signal); }
    // The wait status.
    int Wait() {
        int status = 0;
        // Tries again when a signal breaks off the wait. Wait is for one call on a started child:
        // once the child is reaped waitpid keeps failing, and the loop has no other way out.
        while (waitpid(child_, &status, 0) < 0) {
        }
        waited_ = true;
        return status;
    }
    [[nodiscard]] std::string err() const {
        return std::string(ReadBytes(err_).begin(), ReadBytes(err_).end());
    }

private:
    fs::path err_;
    pid_t child_ = 0;
    bool started_ = false;
    bool waited_ = false;
};

// Waits for `ready` to hold, as long as a test may take; false if it never does.
template <typename Condition>
[[nodiscard]] bool Eventually(Condition ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is asked at least once and not again after it has held. The interrupt test
    // counts on that: its condition opens the pipe and must keep that one descriptor.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// An interrupt while one input is a pipe that the test holds half-written, so
// that the batch is in the middle whatever the timing: the tool ends by the
// signal, and every output there is whole, with no temporary file left.
TEST(ToolBatchTest, AnInterruptLeavesOnlyWholeOutputs) {
    TempFolder folder;
    std::mt19937 random(SeedOf("interrupt"));
    // slow.ppm comes first so that one of the three jobs takes it early and stays with it, while
    // the other two work through the 150 ordinary files.
    std::vector<std::string> arguments = {"convert", "slow.ppm", "--out-dir", "out", "--to",
                                          "tga",     "--rle",    "-j",        "3"};
    for (int at = 0; at < 150; ++at) {
        const std::string name = "in-" + std::to_string(at) + ".ppm";
        WritePnm(folder / name, RunnyPixels(random, 120, 90, 3), false);
        arguments.push_back(name);
    }
    ASSERT_EQ(mkfifo((folder / "slow.ppm").c_str(), 0600), 0);
    RunningTool tool(folder.path(), arguments);
    ASSERT_TRUE(tool.started());
    // The tool opens the pipe for its first file; until then no writer can open it.
    int pipe = -1;
    ASSERT_TRUE(Eventually([&] {
        // Opening a FIFO for writing without blocking fails until a reader has it open, so success
        // means that the tool has reached slow.ppm. A blocking open would hang the test if the
        // tool never got there.
        pipe = open((folder / "slow.ppm").c_str(), O_WRONLY | O_NONBLOCK);
        return pipe >= 0;
    }));
    // The header promises 120 x 90 x 3 = 32400 bytes and only 4 follow. The tool waits for the
    // rest as long as the test holds the write end, so the batch cannot finish before the signal.
    const std::string start = "P6\n120 90\n255\nsome";
    ASSERT_EQ(write(pipe, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    auto outputs = [&] {
        std::vector<std::string> names;
        // The output folder may not exist yet when this is first called; with an error code a
        // missing folder gives an empty list, where the other form would throw.
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder / "out", error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    // Outputs take their names on threads of their own once synced, so wait for
    // names that are final, not for temporaries that may all still be pending.
    auto finished = [&] {
        const std::vector<std::string> names = outputs();
        return std::count_if(names.begin(), names.end(), [](const std::string &name) {
            return name.find(".tgaiff-") == std::string::npos;
        });
    };
    ASSERT_TRUE(Eventually([&] { return finished() >= 5; }));
    tool.Signal(SIGINT);
    const int status = tool.Wait();
    // Closed only after the tool has ended. Closing sooner would give it an end of file on
    // slow.ppm, and the batch could run to its end.
    close(pipe);
    // The tool must die by SIGINT and not exit with a status of its own, so that whatever started
    // it can tell an interrupt from a failure.
    ASSERT_TRUE(WIFSIGNALED(status)) << tool.err();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::vector<std::string> left = outputs();
    EXPECT_FALSE(left.empty());
    for (const std::string &name : left) {
        SCOPED_TRACE(name);
        ASSERT_EQ(name.find(".tgaiff-"), std::string::npos) << "a temporary file is left";
        ASSERT_NE(name, "slow.tga");
        // The single run needs the same --rle as the batch, as other packets would give other
        // bytes. Equal bytes rule out an output that was cut short.
        const RunResult one = Tool(folder.path(), {"convert", WithEnding(name, ".ppm"), "one.tga", "--rle"});
        ASSERT_EQ(one.exitStatus, 0);
        EXPECT_EQ(ReadBytes(folder / "out" / name), ReadBytes(folder / "one.tga"));
    }
}

// On a terminal the batch draws one progress line and clears it; --quiet draws none.
TEST(ToolBatchTest, ProgressLineOnATerminalOnly) {
    TempFolder folder;
    std::mt19937 random(SeedOf("progress"));
    std::vector<std::string> inputs;
    for (int at = 0; at < 5; ++at) {
        inputs.push_back("in-" + std::to_string(at) + ".pgm");
        WritePnm(folder / inputs.back(), RunnyPixels(random, 9, 9, 1), false);
    }
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "shown");
        // Full paths, because this child is not started through Tool and stays in the test's own
        // working folder. The second round writes over the outputs of the first.
        std::vector<std::string> argv = {kTool,  "convert", "--out-dir", (folder / "out").string(),
                                         "--to", "tga",     "-j",        "2"};
        for (const std::string &input : inputs) {
            argv.push_back((folder / input).string());
        }
        if (quiet) {
            argv.emplace_back("--quiet");
        }
        std::vector<char *> args;
        for (std::string &argument : argv) {
            args.push_back(argument.data());
        }
        args.push_back(nullptr);
        int terminal = -1;
        // The terminal becomes the child's input, output and error output, so `shown` collects
        // everything it prints. `args` is ready before the fork, which leaves the child only execv
        // and _exit to call.
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            execv(args[0], args.data());
            // _exit and not exit, so that a child whose execv failed does not run the test
            // program's exit handlers or flush its buffers a second time. The 127 fails the status
            // check below.
            _exit(127);
        }
        std::string shown;
        char buffer[4096];
        // Reads until the child has closed its side, which Linux reports as an error on a terminal
        // and not as 0; the test for > 0 ends the loop either way. It has to come before waitpid,
        // as a child facing a full terminal buffer would wait for a reader and never end.
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            shown.append(buffer, static_cast<size_t>(got));
        }
        close(terminal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
        // With two jobs the counter may pass 1 before a line is drawn, so either 1 or 2 will do.
        // Compared with !quiet, the same check demands such a line in one round and its absence in
        // the other.
        EXPECT_EQ(shown.find("tgaiff: 1 of 5 files, ") != std::string::npos ||
                      shown.find("tgaiff: 2 of 5 files, ") != std::string::npos,
                  !quiet)
            << shown;
        // The terminal ends each line with "\r\n"; a carriage return alone redraws.
        bool redrawn = false;
        // In "skipped\r\n" the carriage return belongs to the line end and does not count; before
        // any other character, or as the last one, it does.
        for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
            redrawn = redrawn || at + 1 == shown.size() || shown[at + 1] != '\n';
        }
        EXPECT_EQ(redrawn, !quiet) << shown;
        EXPECT_NE(shown.find(Summary(5, 5, 0, 0)), std::string::npos) << shown;
    }
}

// info and check print in the order of their files at any job count; info's
// JSON over many files is one array.
TEST(ToolBatchTest, InfoAndCheckKeepTheOrderOfTheirFiles) {
    TempFolder folder;
    std::mt19937 random(SeedOf("info order"));
    fs::create_directories(folder / "set/deep/er");
    std::vector<std::string> files;
    // The three folders take turns, so the order of `files` differs from the sorted one. Counting
    // from 100 keeps the numbers three digits long, f100 to f159, so that text order and number
    // order agree within a folder.
    for (int at = 0; at < 60; ++at) {
        const std::string name = std::string(at % 3 == 0   ? "set/"
                                             : at % 3 == 1 ? "set/deep/"
                                                           : "set/deep/er/") +
                                 "f" + std::to_string(100 + at) + ".tga";
        WritePnm(folder / "source.ppm", RunnyPixels(random, 1 + at, 1 + at % 4, 3), false);
        // Numbers 7, 17, 27, 37, 47 and 57 are 3 bytes long, less than the 18 of a TGA header.
        // These six make each command end with status 1 and give check its "6 of 60".
        if (at % 10 == 7) {
            WriteBytes(folder / name, {1, 2, 3});
        } else {
            ASSERT_EQ(Tool(folder.path(), {"convert", "source.ppm", name, at % 2 == 0 ? "--rle" : "--to=tga"})
                          .exitStatus,
                      0);
        }
        files.push_back(name);
    }
    // The walk must leave this out without a word, since the recursive run is compared with one
    // that does not name it.
    WriteBytes(folder / "set/readme.txt", {'x'});
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"info"}, {"info", "--json"}, {"check"}}) {
        SCOPED_TRACE(command.size() == 2 ? "info --json" : command[0]);
        std::vector<std::string> named = command;
        named.insert(named.end(), files.begin(), files.end());
        // This run has no -j and is the measure for the runs with -j1 and -j8.
        const RunResult one = Tool(folder.path(), named);
        EXPECT_EQ(one.exitStatus, 1);
        for (const char *jobs : {"-j1", "-j8"}) {
            std::vector<std::string> many = named;
            many.emplace_back(jobs);
            const RunResult result = Tool(folder.path(), many);
            EXPECT_EQ(result.out, one.out) << jobs;
            EXPECT_EQ(result.err, one.err) << jobs;
        }
        std::vector<std::string> walked = command;
        walked.insert(walked.end(), {"--recursive", "set", "-j", "8"});
        std::vector<std::string> inOrder = command;
        inOrder.insert(inOrder.end(), sorted.begin(), sorted.end());
        // A walk prints in the order of the sorted paths: set/deep/er/ comes before set/deep/f,
        // and that before set/f.
        const RunResult recursive = Tool(folder.path(), walked);
        const RunResult listed = Tool(folder.path(), inOrder);
        EXPECT_EQ(recursive.out, listed.out);
        EXPECT_EQ(recursive.err, listed.err);
        const std::vector<std::string> lines = Lines(one.out);
        if (command.size() == 2) {
            // One line for each file and one for each bracket: 62 for 60 files. A file that cannot
            // be read keeps its place in the array.
            ASSERT_EQ(lines.size(), files.size() + 2);
            EXPECT_EQ(lines.front(), "[");
            EXPECT_EQ(lines.back(), "]");
            for (size_t at = 0; at < files.size(); ++at) {
                EXPECT_EQ(lines[at + 1].rfind("  {\"file\": \"" + files[at] + "\", ", 0), 0u)
                    << lines[at + 1];
                EXPECT_EQ(lines[at + 1].back() == ',', at + 1 < files.size());
            }
        } else if (command[0] == "check") {
            ASSERT_EQ(lines.size(), files.size());
            for (size_t at = 0; at < files.size(); ++at) {
                EXPECT_EQ(lines[at],
                          files[at] + (at % 10 == 7 ? ": FAILED: opening for reading: the file is too "
                                                      "short for a TGA header (18 bytes; truncated)"
                                                    : ": OK"));
            }
            EXPECT_EQ(one.err, "tgaiff check: 6 of 60 files failed\n");
        }
    }
}

// Every batch form on many threads at once over files of every kind, in a
// few runs: the test the ThreadSanitizer build runs, where each run of the
// tool costs a second.
TEST(ToolThreadsTest, BatchFormsOnManyThreads) {
    TempFolder folder;
    std::mt19937 random(SeedOf("threads"));
    for (int at = 0; at < 48; ++at) {
        const int32_t channels = 1 + at % 4;
        const std::string name = "in/" + std::to_string(at % 3) + "/f" + std::to_string(at) +
                                 (channels == 2 || channels == 4 ? ".pam"
                                  : channels == 1                ? ".pgm"
                                                                 : ".ppm");
        fs::create_directories((folder / name).parent_path());
        WritePnm(folder / name, RunnyPixels(random, 20 + at, 3 + at % 5, channels, at % 2 == 1 ? 7 : 0),
                 channels == 2 || channels == 4);
    }
    // Breaks off inside the header, after the first figure of the width, so that one job has to
    // report a failure among the others' work.
    WriteBytes(folder / "in/0/broken.ppm", {'P', '6', '\n', '9'});
    const RunResult tga = Tool(folder.path(), {"convert", "--recursive", "in", "--out-dir", "tga", "--to",
                                               "tga", "--rle", "-j", "8"});
    EXPECT_EQ(tga.exitStatus, 1);
    EXPECT_EQ(Lines(tga.err).back(), Summary(48, 49, 1, 0)) << tga.err;
    // The failed input left no file in `tga`, so from here on there are 48 files, no failures and
    // status 0.
    const RunResult png =
        Tool(folder.path(), {"convert", "--recursive", "tga", "--out-dir", "png", "--to", "png", "-j", "8"});
    EXPECT_EQ(png.exitStatus, 0) << png.err;
    EXPECT_EQ(png.err, Summary(48, 48, 0, 0) + "\n");
    const RunResult info = Tool(folder.path(), {"info", "--json", "--recursive", "tga", "-j", "8"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(Lines(info.out).size(), 50u);
    const RunResult check = Tool(folder.path(), {"check", "--recursive", "tga", "-j", "8"});
    EXPECT_EQ(check.exitStatus, 0) << check.err;
    EXPECT_EQ(Lines(check.out).size(), 48u);
    EXPECT_EQ(check.out.find("FAILED"), std::string::npos);
}

}  // namespace
}  // namespace tgaiff::tool::test
