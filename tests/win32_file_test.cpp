// The Windows default file callbacks and heap on real files, and opening
// through them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/default_file_procs.h"
#include "platform/heap.h"
#include "plugin_test.h"
#include "real_file_test.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

namespace fs = std::filesystem;

// Most tests here call the default open, read, write, seek and close callbacks directly on real
// files and compare results, positions and the bytes left on disk. The callbacks answer -1 for
// failure, and a file number may be 0, so opens are checked with "at least 0". One test goes
// through IFFOpen instead, to see that a failed open leaves neither memory nor an open file
// behind, and the last one checks the allocator behind the plug-in.
constexpr int32_t kReadFlags = IFF_FILE_BINARY;
constexpr int32_t kWriteFlags = IFF_FILE_BINARY | IFF_FILE_TRUNCATE | IFF_FILE_CREATE | IFF_FILE_READWRITE;

// Adds a shorthand for the open callback to the shared fixture, so that each test varies only the
// path and the flags.
class Win32FileTest : public RealFileTest {
protected:
    int32_t Open(const std::string &path, int32_t flags) const {
        return procs_.open(path.c_str(), flags, IFF_FILE_PERMISSION);
    }
};

TEST_F(Win32FileTest, FoldersAreRefusedAndFailedOpensReleaseTheFile) {
    IFFImageInfo info{};
    WriteWhole(Path("short.tga"), {0, 0, 2});
    // Three bytes are fewer than the 18 of a TGA header, so the file opens but its header cannot
    // be read. IFFOpen returns the error code negated, which keeps it apart from a handle, as
    // handles are above 0.
    EXPECT_EQ(IFFOpen(Path("short.tga").c_str(), IFF_OPEN_READ, &info), -IFF_ERR_READ);
    EXPECT_EQ(IFFOpen(folder_.string().c_str(), IFF_OPEN_READ, &info), -IFF_ERR_OPEN)
        << "a folder is not a file here";
    EXPECT_EQ(AllocationsLeft(), 0);
    // Windows does not delete a file that someone holds open without sharing deletion, so a handle
    // left behind by the failed open would show here.
    EXPECT_TRUE(DeleteFileA(Path("short.tga").c_str())) << "the failed open closed the file";
}

TEST_F(Win32FileTest, ReadOnlyOpenNeedsAnExistingFileAndCannotWrite) {
    EXPECT_EQ(Open(Path("none"), kReadFlags), -1);
    EXPECT_FALSE(fs::exists(Path("none")));
    WriteWhole(Path("data"), {1, 2, 3});
    int32_t file = Open(Path("data"), kReadFlags);
    ASSERT_GE(file, 0);
    EXPECT_EQ(procs_.write(file, "x", 1), -1);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(ReadWhole(Path("data")), std::string("\1\2\3"));
}

TEST_F(Win32FileTest, CreateReplacesTheFileWithReadWriteAccess) {
    // The old file is much longer than the new text, so any of it that survived would show in the
    // read of 4 bytes and in the final contents.
    WriteWhole(Path("old"), std::vector<uint8_t>(100, 7));
    int32_t replaced = Open(Path("old"), kWriteFlags);
    int32_t created = Open(Path("new"), kWriteFlags);
    ASSERT_GE(replaced, 0);
    ASSERT_GE(created, 0);
    EXPECT_EQ(procs_.write(replaced, "abc", 3), 3);
    // Reads and writes share one position, which stands at 3 after the write; without this seek
    // the read would start at the end.
    EXPECT_EQ(procs_.seek(replaced, 0, IFF_SEEK_SET), 0);
    char back[4] = {};
    EXPECT_EQ(procs_.read(replaced, back, 4), 3) << "read-write access, and the old bytes are gone";
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(procs_.close(replaced), 0);
    EXPECT_EQ(procs_.close(created), 0);
    EXPECT_EQ(ReadWhole(Path("old")), "abc");
    EXPECT_EQ(fs::file_size(Path("new")), 0u);
}

TEST_F(Win32FileTest, OnlyTheCreateAndReadWriteBitsAreHonoured) {
    WriteWhole(Path("kept"), {1, 2, 3, 4});
    // Read-write without create: the file must exist and keeps its bytes,
    // even when the truncate bit is set.
    EXPECT_EQ(Open(Path("absent"), IFF_FILE_READWRITE), -1);
    int32_t file = Open(Path("kept"), IFF_FILE_READWRITE | IFF_FILE_TRUNCATE);
    ASSERT_GE(file, 0);
    // Only the third byte is overwritten, so 1 2 3 4 becomes 1 2 z 4. Had the truncate bit
    // counted, the other bytes would be gone.
    EXPECT_EQ(procs_.seek(file, 2, IFF_SEEK_SET), 2);
    EXPECT_EQ(procs_.write(file, "z", 1), 1);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(ReadWhole(Path("kept")), std::string("\1\2z\4"));
    // Create without read-write: the file is replaced but stays read-only.
    file = Open(Path("kept"), IFF_FILE_CREATE);
    ASSERT_GE(file, 0);
    EXPECT_EQ(procs_.write(file, "x", 1), -1);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(fs::file_size(Path("kept")), 0u);
}

TEST_F(Win32FileTest, OthersMayReadAnOpenFileButNotWriteIt) {
    WriteWhole(Path("shared"), {1, 2, 3});
    int32_t reader = Open(Path("shared"), kReadFlags);
    ASSERT_GE(reader, 0);
    int32_t secondReader = Open(Path("shared"), kReadFlags);
    EXPECT_GE(secondReader, 0) << "two readers share the file";
    // This open itself allows others to read and write, so a refusal can come only from the way
    // the readers opened the file.
    HANDLE writer = CreateFileA(Path("shared").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody writes while the plug-in reads";
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
    }
    // Both readers must be closed before the file is opened for writing below, because a file
    // being written is not shared.
    EXPECT_EQ(procs_.close(secondReader), 0);
    EXPECT_EQ(procs_.close(reader), 0);

    int32_t written = Open(Path("shared"), kWriteFlags);
    ASSERT_GE(written, 0);
    EXPECT_EQ(Open(Path("shared"), kReadFlags), -1) << "a file being written is not shared";
    EXPECT_EQ(procs_.close(written), 0);
}

TEST_F(Win32FileTest, SeeksReportPositionsFromTheStart) {
    WriteWhole(Path("data"), std::vector<uint8_t>(50, 1));
    int32_t file = Open(Path("data"), kReadFlags);
    ASSERT_GE(file, 0);
    // The position is traced from here: 10, then 10 + 5 = 15, then 15 - 15 = 0, and one step
    // further back would be before the start and is refused.
    EXPECT_EQ(procs_.seek(file, 10, IFF_SEEK_SET), 10);
    EXPECT_EQ(procs_.seek(file, 5, IFF_SEEK_CUR), 15);
    EXPECT_EQ(procs_.seek(file, -15, IFF_SEEK_CUR), 0);
    EXPECT_EQ(procs_.seek(file, -1, IFF_SEEK_CUR), -1);
    EXPECT_EQ(procs_.seek(file, 0, IFF_SEEK_END), 50) << "the end is the file's size";
    // Offsets from the end count back from the size: 50 - 26 = 24, while 50 - 51 = -1 is no
    // position.
    EXPECT_EQ(procs_.seek(file, -26, IFF_SEEK_END), 24);
    EXPECT_EQ(procs_.seek(file, -51, IFF_SEEK_END), -1) << "before the start";
    EXPECT_EQ(procs_.seek(file, 0, 3), -1) << "no other origin is used";
    EXPECT_EQ(procs_.seek(file, INT32_MAX, IFF_SEEK_SET), INT32_MAX) << "past the end is a position";
    ExpectSeeksBeyond32Bits(file);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(procs_.close(file), -1) << "closing twice fails";
}

TEST_F(Win32FileTest, ReadsStopAtTheEndAndFailOnClosedFiles) {
    WriteWhole(Path("data"), {'a', 'b', 'c', 'd'});
    int32_t file = Open(Path("data"), kReadFlags);
    ASSERT_GE(file, 0);
    char buffer[10] = {};
    EXPECT_EQ(procs_.read(file, buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // At the end a read gives 0, not -1, so a caller can tell the end of the file from a failure.
    EXPECT_EQ(procs_.read(file, buffer, 10), 0);
    EXPECT_EQ(procs_.read(file, buffer, -1), -1);
    EXPECT_EQ(procs_.write(file, buffer, -1), -1);
    EXPECT_EQ(procs_.close(file), 0);
    // After the close the number no longer stands for a file, and read, write and seek must each
    // report that with -1.
    EXPECT_EQ(procs_.read(file, buffer, 4), -1);
    EXPECT_EQ(procs_.write(file, buffer, 4), -1);
    EXPECT_EQ(procs_.seek(file, 0, IFF_SEEK_SET), -1);
}

TEST_F(Win32FileTest, WritingNothingLeavesTheFileAlone) {
    WriteWhole(Path("data"), std::vector<uint8_t>(10, 5));
    int32_t file = Open(Path("data"), IFF_FILE_READWRITE);
    ASSERT_GE(file, 0);
    // The position is moved off the end on purpose: if an empty write cut the file where it
    // stands, 4 bytes would be left instead of 10.
    EXPECT_EQ(procs_.seek(file, 4, IFF_SEEK_SET), 4);
    EXPECT_EQ(procs_.write(file, "", 0), 0);
    EXPECT_EQ(procs_.close(file), 0);
    EXPECT_EQ(fs::file_size(Path("data")), 10u) << "an empty write does not cut the file";
}

TEST(Win32HeapTest, AllocationsComeFromTheProcessHeap) {
    void *memory = SystemAllocate(1000);
    ASSERT_NE(memory, nullptr);
    // HeapValidate accepts the block only if it belongs to the heap given, so this shows which
    // heap it came from.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, memory));
    EXPECT_GE(HeapSize(GetProcessHeap(), 0, memory), 1000u);
    SystemRelease(memory);
    // Nothing is checked after this call; it is enough that releasing a null pointer returns.
    PlatformRelease(nullptr);
}

}  // namespace
}  // namespace tgaiff::test
