// The default file callbacks on real files, and opening through them.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin_test.h"
#include "real_file_test.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

// Most tests call the callbacks in procs_ directly, with no image involved; only the folder test
// goes through IFFOpen. The file numbers are plain POSIX descriptors, which is why a pipe end can
// be handed to them as well.
class PosixFileTest : public RealFileTest {};

TEST_F(PosixFileTest, AFolderOpensButReadsNothing) {
    IFFImageInfo info{};
    // POSIX lets a directory be opened read-only but fails read() on it, so the error is the read
    // error and not an open error. The handle made by then must be released too.
    EXPECT_EQ(IFFOpen(folder_.c_str(), IFF_OPEN_READ, &info), -IFF_ERR_READ);
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(PosixFileTest, ReadOnlyOpenNeedsAnExistingFileAndCannotWrite) {
    EXPECT_LT(procs_.open(Path("none").c_str(), IFF_FILE_BINARY, IFF_FILE_PERMISSION), 0);
    WriteWhole(Path("data"), {1, 2, 3});
    int32_t file = procs_.open(Path("data").c_str(), IFF_FILE_BINARY, IFF_FILE_PERMISSION);
    ASSERT_GE(file, 0);
    // IFF_FILE_BINARY alone gives read-only access, so the system refuses the write and the
    // callback reports -1.
    EXPECT_EQ(procs_.write(file, "x", 1), -1);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(ReadWhole(Path("data")), std::string("\1\2\3"));
}

TEST_F(PosixFileTest, CreateReplacesTheFileWithTheGivenPermission) {
    WriteWhole(Path("old"), std::vector<uint8_t>(100, 7));
    // The process umask would otherwise strip bits from the requested permission; a umask of 077,
    // for example, would turn 0640 into 0600.
    const mode_t saved = umask(0);
    const int32_t flags = IFF_FILE_BINARY | IFF_FILE_TRUNCATE | IFF_FILE_CREATE | IFF_FILE_READWRITE;
    int32_t replaced = procs_.open(Path("old").c_str(), flags, IFF_FILE_PERMISSION);
    int32_t created = procs_.open(Path("new").c_str(), flags, 0640);
    // Restored before the first ASSERT, because a failing ASSERT returns at once and would leave
    // the umask at 0 for later tests.
    umask(saved);
    ASSERT_GE(replaced, 0);
    ASSERT_GE(created, 0);
    EXPECT_EQ(procs_.write(replaced, "abc", 3), 3);
    // The write left the position at 3, so the read needs a seek back to see the same bytes.
    EXPECT_EQ(procs_.seek(replaced, 0, IFF_SEEK_SET), 0);
    char back[3] = {};
    EXPECT_EQ(procs_.read(replaced, back, 3), 3) << "read-write access";
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(procs_.close(replaced), 0);
    EXPECT_EQ(procs_.close(created), 0);
    // The old file held 100 bytes; exactly three remain, so the open truncated it.
    EXPECT_EQ(ReadWhole(Path("old")), "abc");
    struct stat info {};
    ASSERT_EQ(stat(Path("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(PosixFileTest, SeeksReportPositionsFromTheStart) {
    WriteWhole(Path("data"), std::vector<uint8_t>(50, 1));
    int32_t file = procs_.open(Path("data").c_str(), IFF_FILE_BINARY, IFF_FILE_PERMISSION);
    ASSERT_GE(file, 0);
    EXPECT_EQ(procs_.seek(file, 10, IFF_SEEK_SET), 10);
    EXPECT_EQ(procs_.seek(file, 5, IFF_SEEK_CUR), 15);
    EXPECT_EQ(procs_.seek(file, -15, IFF_SEEK_CUR), 0);
    // The position is 0 here, so one byte back is refused.
    EXPECT_EQ(procs_.seek(file, -1, IFF_SEEK_CUR), -1);
    EXPECT_EQ(procs_.seek(file, 0, IFF_SEEK_END), 50) << "the end is the file's size";
    // 50 - 26 is 24; the next line asks for 50 - 51, which lies before the start.
    EXPECT_EQ(procs_.seek(file, -26, IFF_SEEK_END), 24);
    EXPECT_EQ(procs_.seek(file, -51, IFF_SEEK_END), -1) << "before the start";
    EXPECT_EQ(procs_.seek(file, 0, 3), -1) << "no other origin is used";
    EXPECT_EQ(procs_.seek(file, INT32_MAX, IFF_SEEK_SET), INT32_MAX) << "past the end is a position";
    ExpectSeeksBeyond32Bits(file);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(procs_.close(file), -1) << "closing twice fails";
}

TEST_F(PosixFileTest, TransfersLoopOverShortPiecesUntilTheEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Only five bytes are in the pipe when the first read asks for ten, so a single read() could
    // return 5; the callback has to call it again for the rest.
    ASSERT_EQ(write(ends[1], "12345", 5), 5);
    std::thread writer([&ends] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(write(ends[1], "67890", 5), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(write(ends[1], "ab", 2), 2);
        // Closing the write end is what marks the end of the file; while it stayed open, the later
        // reads would block waiting for more.
        close(ends[1]);
    });
    // Until the join, only EXPECT is used: an ASSERT that returned early would destroy a joinable
    // std::thread, which terminates the program.
    char buffer[16] = {};
    EXPECT_EQ(procs_.read(ends[0], buffer, 10), 10) << "two pieces make one read";
    EXPECT_EQ(std::string(buffer, 10), "1234567890");
    // Only "ab" is left, so the read returns 2 instead of failing for want of ten bytes.
    EXPECT_EQ(procs_.read(ends[0], buffer, 10), 2) << "the end of the file ends the read";
    EXPECT_EQ(procs_.read(ends[0], buffer, 10), 0);
    writer.join();
    EXPECT_EQ(procs_.read(ends[0], buffer, -1), -1);
    EXPECT_EQ(procs_.read(-5, buffer, 4), -1);
    EXPECT_EQ(procs_.write(-5, buffer, 4), -1);
    close(ends[0]);
}

}  // namespace
}  // namespace tgaiff::test
