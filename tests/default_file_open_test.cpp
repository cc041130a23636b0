// Opening images by name through the platform's default file callbacks.
#include <gtest/gtest.h>

#include "real_file_test.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

// Writes small files to disk and opens them with IFFOpen by path, checking the description
// returned for a good image and the negated status for a bad one.
class DefaultFileOpenTest : public RealFileTest {};

TEST_F(DefaultFileOpenTest, OpensAnImageByName) {
    TgaSpec spec;
    spec.width = 7;
    spec.height = 5;
    spec.descriptor = 0x20;
    spec.idLength = 3;
    WriteWhole(Path("image.tga"), BuildTga(spec));
    IFFImageInfo info{};
    int32_t handle = IFFOpen(Path("image.tga").c_str(), IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.bottomUp, 0);
    // The 18-byte header and the 3-byte image ID come before the pixels: 18 + 3 = 21.
    EXPECT_EQ(Probe(handle).dataOffset, 21);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(DefaultFileOpenTest, MissingAndInvalidFilesAreRefused) {
    IFFImageInfo info{};
    EXPECT_EQ(IFFOpen(Path("missing.tga").c_str(), IFF_OPEN_READ, &info), -IFF_ERR_OPEN);
    // Three bytes cannot fill the 18-byte header, so the file opens but its read fails.
    WriteWhole(Path("short.tga"), {0, 0, 2});
    EXPECT_EQ(IFFOpen(Path("short.tga").c_str(), IFF_OPEN_READ, &info), -IFF_ERR_READ);
    EXPECT_EQ(AllocationsLeft(), 0);
}

}  // namespace
}  // namespace tgaiff::test
