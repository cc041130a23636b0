// The tool on files beyond 2 GiB, end to end. The files are sparse: a hole
// reads as zero bytes, which in a run-length grey image are one-pixel raw
// packets of black, two bytes a pixel, and in an uncompressed one black
// rows; only the rows past the hole are written, so no disk holds the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tgaiff::tool::test {
namespace {

constexpr int64_t kTwoGiB = int64_t{1} << 31;
constexpr int32_t kWidth = 65535;
constexpr int64_t kHeaderBytes = 18;

// Grey, 8 bits, top row first, no image ID and no colour map.
std::vector<uint8_t> GreyHeader(uint8_t imageType, int32_t height) {
    std::vector<uint8_t> header(kHeaderBytes, 0);
    header[2] = imageType;
    header[12] = kWidth & 0xFF;
    header[13] = kWidth >> 8;
    header[14] = static_cast<uint8_t>(height & 0xFF);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 8;
    header[17] = 0x20;
    return header;
}

// `header`, a hole up to `tailOffset`, then `tail`: a file of
// tailOffset + tail.size() bytes.
void WriteSparse(const fs::path &path, const std::vector<uint8_t> &header, int64_t tailOffset,
                 const std::vector<uint8_t> &tail) {
    WriteBytes(path, header);
    fs::resize_file(path, static_cast<uintmax_t>(tailOffset));
    std::ofstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(tailOffset);
    file.write(reinterpret_cast<const char *>(tail.data()), static_cast<std::streamsize>(tail.size()));
    file.close();
    ASSERT_FALSE(file.fail()) << path;
    ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(tailOffset) + tail.size());
}

// The rows after the hole of the run-length image: pixel x of row `row` is
// (7 row + x / 128) mod 256, one run packet for each 128 pixels.
uint8_t TailPixel(int32_t row, int32_t x) {
    return static_cast<uint8_t>((7 * row + x / 128) & 0xFF);
}

std::vector<uint8_t> TailPackets(int32_t firstRow, int32_t rows) {
    std::vector<uint8_t> packets;
    for (int32_t row = firstRow; row < firstRow + rows; ++row) {
        for (int32_t x = 0; x < kWidth; x += 128) {
            const int32_t count = std::min(128, kWidth - x);
            packets.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
            packets.push_back(TailPixel(row, x));
        }
    }
    return packets;
}

RunResult Tool(const TempFolder &folder, const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder.path());
}

// The samples of rows `first` to `first + count - 1` of a PGM file of this
// width, its header "P5\n65535 HEIGHT\n255\n", read from their offsets.
std::vector<uint8_t> PgmRows(const fs::path &path, int32_t height, int32_t first, int32_t count) {
    const std::string header = "P5\n" + std::to_string(kWidth) + " " + std::to_string(height) + "\n255\n";
    std::ifstream file(path, std::ios::binary);
    std::string start(header.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, header);
    std::vector<uint8_t> rows(static_cast<size_t>(count) * kWidth);
    file.seekg(static_cast<std::streamoff>(header.size()) + int64_t{first} * kWidth);
    file.read(reinterpret_cast<char *>(rows.data()), static_cast<std::streamsize>(rows.size()));
    EXPECT_TRUE(file.good()) << "rows " << first << " to " << first + count - 1;
    return rows;
}

// 65535 x 16400: the hole holds rows 0 to 16391, the last 8 rows start
// beyond 2 GiB, and so does every row from 16385 on.
TEST(ToolLargeFileTest, InfoCheckAndConvertReadARunLengthFileBeyond2GiB) {
    if (TGAIFF_TOOL_TESTS_SANITISED) {
        GTEST_SKIP() << "a billion one-pixel packets decoded twice take the sanitised tool 95 s; "
                        "the release builds run this test";
    }
    constexpr int32_t kHeight = 16400;
    constexpr int32_t kTailRows = 8;
    constexpr int32_t kTailFirst = kHeight - kTailRows;
    constexpr int64_t kTailOffset = kHeaderBytes + 2 * int64_t{kWidth} * kTailFirst;
    static_assert(kTailOffset > kTwoGiB);
    TempFolder folder;
    WriteSparse(folder / "large.tga", GreyHeader(11, kHeight), kTailOffset,
                TailPackets(kTailFirst, kTailRows));

    const RunResult info = Tool(folder, {"info", "large.tga"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.out,
              "large.tga: 65535 x 16400, grey, 8 bits per sample, run-length compressed, stored top row "
              "first, origin "
              "top-left, 0 attribute bits\n");
    const RunResult check = Tool(folder, {"check", "large.tga"});
    EXPECT_EQ(check.exitStatus, 0) << check.err;
    EXPECT_EQ(check.out, "large.tga: OK\n");

    const RunResult converted = Tool(folder, {"convert", "large.tga", "large.pgm"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    std::vector<uint8_t> tail(static_cast<size_t>(kTailRows) * kWidth);
    for (int32_t row = 0; row < kTailRows; ++row) {
        for (int32_t x = 0; x < kWidth; ++x) {
            tail[static_cast<size_t>(row) * kWidth + static_cast<size_t>(x)] = TailPixel(kTailFirst + row, x);
        }
    }
    EXPECT_TRUE(PgmRows(folder / "large.pgm", kHeight, kTailFirst, kTailRows) == tail);
    // The rows of the hole, on both sides of 2 GiB, are black.
    const std::vector<uint8_t> black(static_cast<size_t>(2) * kWidth, 0);
    EXPECT_TRUE(PgmRows(folder / "large.pgm", kHeight, 0, 2) == black);
    EXPECT_TRUE(PgmRows(folder / "large.pgm", kHeight, 16383, 2) == black);
    EXPECT_TRUE(PgmRows(folder / "large.pgm", kHeight, kTailFirst - 2, 2) == black);
}

// 65535 x 32800 uncompressed, 2.15 GB, cut short by one byte: the check reads
// every row past 2 GiB and names the last line as the one the file lacks.
TEST(ToolLargeFileTest, CheckOfAnUncompressedFileBeyond2GiBNamesTheLineItEndsIn) {
    constexpr int32_t kHeight = 32800;
    constexpr int64_t kEnd = kHeaderBytes + int64_t{kWidth} * kHeight;
    static_assert(kEnd - kWidth > kTwoGiB, "the last row starts beyond 2 GiB");
    TempFolder folder;
    WriteSparse(folder / "cut.tga", GreyHeader(3, kHeight), kEnd - 2, {0x55});

    const RunResult info = Tool(folder, {"info", "cut.tga"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    EXPECT_EQ(info.out,
              "cut.tga: 65535 x 32800, grey, 8 bits per sample, uncompressed, stored top row first, origin "
              "top-left, 0 attribute bits\n");
    const RunResult check = Tool(folder, {"check", "cut.tga"});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.out, "cut.tga: FAILED: the file ends before line 32800 of 32800 (truncated)\n");
}

}  // namespace
}  // namespace tgaiff::tool::test
