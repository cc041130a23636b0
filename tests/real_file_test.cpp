/*
 * Gives each test its own temporary folder around the base fixture's set-up and tear-down, plus
 * whole-file reading and writing in binary mode. The seek check runs the default callbacks on a
 * file already open.
 */
#include "real_file_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace tgaiff::test {

void RealFileTest::SetUp() {
    PluginTest::SetUp();
    // Unique per test and per run, so parallel test processes never meet.
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    std::random_device entropy;
    folder_ = std::filesystem::temp_directory_path() /
              ("tgaiff-" + std::string(info->name()) + "-" + std::to_string(entropy()));
    // An existing folder makes this return false, so a test never starts among another's files.
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
}

void RealFileTest::TearDown() {
    std::error_code error;
    // The error code form does not throw, so the base tear-down below still runs after a failed
    // removal.
    std::filesystem::remove_all(folder_, error);
    EXPECT_FALSE(error) << error.message();
    PluginTest::TearDown();
}

void RealFileTest::WriteWhole(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string RealFileTest::ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RealFileTest::ExpectSeeksBeyond32Bits(int32_t file) const {
    // The low 32 bits of this offset are zero, so a truncated seek would land at 0 and be noticed.
    constexpr int64_t kBeyond = int64_t{5} << 32;
    EXPECT_EQ(procs_.seek(file, 1, IFF_SEEK_CUR), int64_t{INT32_MAX} + 1);
    EXPECT_EQ(procs_.seek(file, kBeyond, IFF_SEEK_SET), kBeyond);
    EXPECT_EQ(procs_.seek(file, -kBeyond + 7, IFF_SEEK_CUR), 7);
    EXPECT_EQ(procs_.seek(file, -kBeyond, IFF_SEEK_CUR), -1);
    EXPECT_EQ(procs_.seek(file, 0, IFF_SEEK_CUR), 7);
}

}  // namespace tgaiff::test
