// What an output does to the file it replaces: its permission bits kept
// (never wider, whatever the umask), a write-protected file refused unless
// forced, a symbolic link followed to the file it names; in the one-file
// form and in a batch alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

RunResult Tool(const TempFolder &folder, const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder.path());
}

[[nodiscard]] mode_t ModeOf(const fs::path &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The names in `folder`, sorted.
[[nodiscard]] std::vector<std::string> NamesIn(const fs::path &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The umask for the tool, set in this process for the children it starts.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(umask(mask)) {}
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;
    ~Umask() { (void)umask(before_); }

private:
    mode_t before_;
};

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

class ToolOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        WritePnm(folder_ / "in.pgm", Pixels{3, 2, 1, 255, {1, 2, 3, 4, 5, 6}}, false);
        ASSERT_EQ(Tool(folder_, {"convert", "in.pgm", "in.tga"}).exitStatus, 0);
        ASSERT_EQ(Tool(folder_, {"convert", "in.tga", "expected.png"}).exitStatus, 0);
    }

    // Converts in.tga to `out` in the one-file form, or (batch) into the folder
    // `out` lies in; `out` must be named in.png for the batch.
    RunResult Convert(const std::string &out, bool batch, const std::vector<std::string> &options = {}) {
        std::vector<std::string> arguments = {"convert", "in.tga"};
        if (batch) {
            const std::string folder = fs::path(out).parent_path().string();
            arguments.insert(arguments.end(), {"--out-dir", folder.empty() ? "." : folder, "--to", "png"});
        } else {
            arguments.push_back(out);
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Tool(folder_, arguments);
    }

    TempFolder folder_;
};

TEST_F(ToolOutputTest, AReplacedFileKeepsItsPermissionBits) {
    struct ModeCase {
        mode_t before;  // 0: no file before
        mode_t mask;
        mode_t after;
    };
    const ModeCase cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0664, 077, 0664}, {0604, 0, 0604},
        {0, 022, 0644},    {0, 077, 0600},    {0, 0, 0666},
    };
    for (const bool batch : {false, true}) {
        for (const ModeCase &mode : cases) {
            SCOPED_TRACE(std::to_string(batch) + " " + std::to_string(mode.before) + " " +
                         std::to_string(mode.mask));
            fs::create_directories(folder_ / "out");
            const fs::path out = folder_ / "out/in.png";
            fs::remove(out);
            if (mode.before != 0) {
                WriteBytes(out, kOld);
                ASSERT_EQ(chmod(out.c_str(), mode.before), 0);
            }
            const Umask umask(mode.mask);
            const RunResult result = Convert("out/in.png", batch);
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(ModeOf(out), mode.after);
            EXPECT_EQ(ReadBytes(out), ReadBytes(folder_ / "expected.png"));
        }
    }
}

TEST_F(ToolOutputTest, AWriteProtectedFileIsReplacedOnlyWhenForced) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one file");
        fs::create_directories(folder_ / "out");
        const fs::path out = folder_ / "out/in.png";
        WriteBytes(out, kOld);
        ASSERT_EQ(chmod(out.c_str(), 0444), 0);
        const RunResult refused = Convert("out/in.png", batch);
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err.rfind("tgaiff: out/in.png: not replaced: the file is write-protected; --force "
                                    "replaces it\n",
                                    0),
                  0u)
            << refused.err;
        EXPECT_EQ(ReadBytes(out), kOld);
        EXPECT_EQ(NamesIn(folder_ / "out"), std::vector<std::string>{"in.png"});
        const RunResult forced = Convert("out/in.png", batch, {"--force"});
        EXPECT_EQ(forced.exitStatus, 0) << forced.err;
        EXPECT_EQ(ReadBytes(out), ReadBytes(folder_ / "expected.png"));
        EXPECT_EQ(ModeOf(out), 0444u);
        fs::remove(out);
    }
}

// Whether a user may write a file is the system's answer for that user, not
// the mode bits alone: another user's file that is open to its owner only is
// refused, and --force replaces it (the folder is the user's) with no group
// bits, as the user cannot give the new file the old one's group. Root, who may
// write anything, runs the tool here as the user nobody; the same refusal for
// a user's own 444 file is the test above, for root and for any user.
TEST_F(ToolOutputTest, AnotherUsersFileIsRefusedUnlessForced) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "runs the tool as another user, which takes root";
    }
    constexpr uid_t kNobody = 65534;
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups",   kTool,           "convert"};
    ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
    const fs::path out = folder_ / "nobody/in.png";
    fs::create_directories(out.parent_path());
    ASSERT_EQ(chown(out.parent_path().c_str(), kNobody, kNobody), 0);
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one file");
        WriteBytes(out, kOld);
        ASSERT_EQ(chmod(out.c_str(), 0664), 0);
        std::vector<std::string> argv = asNobody;
        argv.emplace_back((folder_ / "in.tga").string());
        if (batch) {
            argv.insert(argv.end(), {"--out-dir", "nobody", "--to", "png"});
        } else {
            argv.emplace_back("nobody/in.png");
        }
        const RunResult refused = RunProgram(argv, folder_.path());
        if (refused.err.find("error while loading") != std::string::npos) {
            GTEST_SKIP() << "the user nobody cannot run the tool from this folder: " << refused.err;
        }
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(
            refused.err.rfind("tgaiff: nobody/in.png: not replaced: the file is write-protected; --force "
                              "replaces it\n",
                              0),
            0u)
            << refused.err;
        EXPECT_EQ(ReadBytes(out), kOld);
        argv.emplace_back("--force");
        const RunResult forced = RunProgram(argv, folder_.path());
        EXPECT_EQ(forced.exitStatus, 0) << forced.err;
        EXPECT_EQ(ReadBytes(out), ReadBytes(folder_ / "expected.png"));
        struct stat status {};
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(status.st_mode & 07777, 0604u);
        EXPECT_EQ(NamesIn(out.parent_path()), std::vector<std::string>{"in.png"});
        fs::remove(out);
    }
    // Root replacing a user's file gives the new one the user and the group back.
    WriteBytes(out, kOld);
    ASSERT_EQ(chown(out.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const RunResult result = Tool(folder_, {"convert", "in.tga", "nobody/in.png"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(out), ReadBytes(folder_ / "expected.png"));
}

TEST_F(ToolOutputTest, ASymbolicLinkWritesTheFileItNames) {
    fs::create_directories(folder_ / "real");
    fs::create_directories(folder_ / "links");
    WriteBytes(folder_ / "real/target.png", kOld);
    ASSERT_EQ(chmod((folder_ / "real/target.png").c_str(), 0640), 0);
    struct LinkCase {
        std::string link;
        std::string target;  // as the link holds it
        fs::path written;    // what the output reaches
    };
    const LinkCase cases[] = {
        {"links/in.png", "../real/target.png", folder_ / "real/target.png"},
        // A link to a link, and a link to a file that is not there yet.
        {"links/chain.png", "in.png", folder_ / "real/target.png"},
        {"links/dangling.png", "../real/new.png", folder_ / "real/new.png"},
    };
    for (const LinkCase &link : cases) {
        SCOPED_TRACE(link.link);
        fs::create_symlink(link.target, folder_ / link.link);
        const RunResult result = Tool(folder_, {"convert", "in.tga", link.link});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(fs::is_symlink(folder_ / link.link));
        EXPECT_EQ(fs::read_symlink(folder_ / link.link), link.target);
        EXPECT_EQ(ReadBytes(link.written), ReadBytes(folder_ / "expected.png"));
    }
    EXPECT_EQ(ModeOf(folder_ / "real/target.png"), 0640u);
    // In a batch, an output name that is a link is followed too.
    WriteBytes(folder_ / "real/target.png", kOld);
    const RunResult batch = Tool(folder_, {"convert", "in.tga", "--out-dir", "links", "--to", "png"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_TRUE(fs::is_symlink(folder_ / "links/in.png"));
    EXPECT_EQ(ReadBytes(folder_ / "real/target.png"), ReadBytes(folder_ / "expected.png"));
}

// An output that outgrows the file-size limit (ulimit -f, with the signal that
// would end the tool ignored): every write after the limit fails, and the
// tool names the output and the system's reason, exits with 1 and leaves
// neither the output nor a temporary file, in every output format.
TEST(ToolWriteFailureTest, AWriteThatFailsLeavesNothing) {
    TempFolder folder;
    std::mt19937 random(SeedOf("write failure"));
    // Noise, so that neither run-length packets nor PNG's compression bring it under the limit.
    Pixels noise{300, 300, 3, 255, std::vector<uint8_t>(300 * 300 * 3)};
    for (uint8_t &sample : noise.samples) {
        sample = static_cast<uint8_t>(random());
    }
    WritePnm(folder / "noise.ppm", noise, false);
    ASSERT_EQ(RunProgram({kTool, "convert", "noise.ppm", "noise.tga"}, folder.path()).exitStatus, 0);
    struct FailureCase {
        std::vector<std::string> arguments;
        std::string output;  // as the message names it
    };
    const FailureCase cases[] = {
        {{"noise.ppm", "out/big.tga"}, "out/big.tga"},
        {{"noise.ppm", "out/big.tga", "--rle"}, "out/big.tga"},
        {{"noise.tga", "out/big.png"}, "out/big.png"},
        {{"noise.tga", "out/big.ppm"}, "out/big.ppm"},
        {{"noise.ppm", "--out-dir", "out", "--to", "tga", "--rle"}, "out/noise.tga"},
        {{"noise.tga", "--out-dir", "out", "--to", "png"}, "out/noise.png"},
    };
    // 64 blocks of 1024 bytes: a quarter of the image.
    const std::vector<std::string> limited = {
        "/bin/bash", "-c", "ulimit -f 64 && trap '' XFSZ && exec \"$@\"", "bash", kTool, "convert"};
    for (const FailureCase &failure : cases) {
        SCOPED_TRACE(failure.output);
        fs::create_directories(folder / "out");
        std::vector<std::string> argv = limited;
        argv.insert(argv.end(), failure.arguments.begin(), failure.arguments.end());
        const RunResult result = RunProgram(argv, folder.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err.rfind("tgaiff: " + failure.output + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
        EXPECT_EQ(NamesIn(folder / "out"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tgaiff::tool::test
