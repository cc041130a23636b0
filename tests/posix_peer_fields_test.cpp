// Files written with the file's own fields set (an image ID, bottom-up rows,
// colour maps of their own length, grey with alpha), raw and run-length,
// opened by the peers: Pillow and ImageMagick decode the same pixels and
// Pillow reports the ID and the origin written; stb_image decodes them too
// where it is installed. Skipped, not passed, without Pillow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_test.h"
#include "write_support.h"

#ifdef TGAIFF_TESTS_HAVE_STB
#include "stb_decode.h"
#endif

namespace tgaiff::test {
namespace {

// Debian's interpreter, which sees Debian's python3-pil whatever python3 is first on PATH.
constexpr const char *kPython = "/usr/bin/python3";

// The single test writes each image through the plug-in and builds the expected pixels from the
// same host lines, independently of the file. The image, its expected pixels and its ID go to a
// temporary folder, and their paths are gathered into one command, so the Python checker runs once
// for the whole table.
class PeerFieldsTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// One row of the table below. A zero in idBytes sets an empty image ID, and a zero in mapLength
// means the map length is never set, which suits the kinds without a colour map.
struct FieldsImage {
    const char *name;
    int32_t colorType;
    int32_t compression;
    int32_t width;
    int32_t height;
    size_t idBytes;
    int32_t bottomUp;
    int32_t mapLength;  // colour-mapped: entries in the map
};

// Holds for 8 bits per sample only, the depth this test passes to WriteInfo. The result is also
// the step through a host line and the unit given to RunnyBytes.
size_t HostPixelBytes(int32_t colorType) {
    switch (colorType) {
        case IFF_COLOR_RGB:
            return 3;
        case IFF_COLOR_RGBA:
            return 4;
        case IFF_COLOR_GRAYALPHA:
            return 2;
        default:
            return 1;
    }
}

// One host pixel as red, green, blue, alpha.
void AppendRgba(int32_t colorType, const uint8_t *host, const Bytes &palette, Bytes &rgba) {
    // Kinds without alpha get 255, so every kind compares as four bytes per pixel.
    switch (colorType) {
        case IFF_COLOR_GRAY:
            rgba.insert(rgba.end(), {host[0], host[0], host[0], 255});
            return;
        case IFF_COLOR_GRAYALPHA:
            rgba.insert(rgba.end(), {host[0], host[0], host[0], host[1]});
            return;
        case IFF_COLOR_PALETTE: {
            // Map entries are three bytes each: index 2 takes bytes 6, 7 and 8. The caller keeps
            // indices below the map length.
            const size_t entry = size_t{host[0]} * 3;
            rgba.insert(rgba.end(), {palette[entry], palette[entry + 1], palette[entry + 2], 255});
            return;
        }
        case IFF_COLOR_RGB:
            rgba.insert(rgba.end(), {host[0], host[1], host[2], 255});
            return;
        // Reached for IFF_COLOR_RGBA, whose host pixel already has the four bytes in the wanted
        // order.
        default:
            rgba.insert(rgba.end(), host, host + 4);
            return;
    }
}

// ASSERT_TRUE needs a function returning void, and it leaves only this helper, not the test that
// called it.
void WriteFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

#ifdef TGAIFF_TESTS_HAVE_STB
// stb_image's pixels in as many channels as the file holds, as red, green,
// blue, alpha.
Bytes StbRgba(const std::filesystem::path &path, int32_t width, int32_t height) {
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char *pixels = tgaiff_stb_decode(path.c_str(), &w, &h, &channels);
    if (pixels == nullptr) {
        ADD_FAILURE() << "stb_image: " << tgaiff_stb_failure();
        // The empty result also fails the caller's comparison, since the expected pixels are never
        // empty.
        return {};
    }
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    Bytes rgba;
    // Stepping by the channel count visits each pixel once; a 9 by 2 image in 3 channels ends at
    // 54. The bounds come from the decoded size, so a wrong size fails the checks above without
    // reading past stb_image's buffer.
    for (size_t at = 0; at < static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels);
         at += static_cast<size_t>(channels)) {
        const uint8_t *p = pixels + at;
        switch (channels) {
            case 1:
                rgba.insert(rgba.end(), {p[0], p[0], p[0], 255});
                break;
            case 2:
                rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]});
                break;
            case 3:
                rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
                break;
            default:
                rgba.insert(rgba.end(), p, p + 4);
                break;
        }
    }
    // The buffer belongs to stb_image and goes back through its own free call, once the pixels
    // have been copied into rgba.
    tgaiff_stb_free(pixels);
    return rgba;
}
#endif

TEST_F(PeerFieldsTest, PeersDecodeEveryNewKindAndPillowReportsTheFields) {
    // The exit status is nonzero both when the interpreter is absent and when the import fails, so
    // either case skips the test.
    const std::string probe = std::string(kPython) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "Pillow for " << kPython << " is not installed (Debian package python3-pil)";
    }
    const FieldsImage images[] = {
        {"mapped-bottom-up-id-3", IFF_COLOR_PALETTE, IFF_COMPRESS_NONE, 23, 6, 11, 1, 3},
        {"mapped-rle-bottom-up-id-3", IFF_COLOR_PALETTE, IFF_COMPRESS_RLE, 200, 4, 11, 1, 3},
        {"mapped-rle-17", IFF_COLOR_PALETTE, IFF_COMPRESS_RLE, 150, 3, 0, 0, 17},
        {"mapped-1-id-255", IFF_COLOR_PALETTE, IFF_COMPRESS_NONE, 9, 2, 255, 0, 1},
        {"grey-alpha-bottom-up-id", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_NONE, 31, 5, 7, 1, 0},
        {"grey-alpha-rle-id-255", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_RLE, 270, 3, 255, 0, 0},
        {"grey-alpha-rle-bottom-up", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_RLE, 140, 4, 0, 1, 0},
        {"grey-rle-bottom-up-id", IFF_COLOR_GRAY, IFF_COMPRESS_RLE, 300, 3, 5, 1, 0},
        {"rgb24-bottom-up-id", IFF_COLOR_RGB, IFF_COMPRESS_NONE, 33, 7, 40, 1, 0},
        {"rgb24-rle-bottom-up", IFF_COLOR_RGB, IFF_COMPRESS_RLE, 260, 4, 0, 1, 0},
        {"rgba32-rle-bottom-up-id", IFF_COLOR_RGBA, IFF_COMPRESS_RLE, 270, 4, 3, 1, 0},
    };
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tgaiff-peer-fields-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    std::string command = std::string(kPython) + " " + TGAIFF_TESTS_DIR + "/peer_fields_check.py";
    // The fixed seed gives the same images on every run. All images draw from this one generator,
    // so adding or reordering table rows changes the data of the rows after them.
    std::mt19937 random(4321);
    for (const FieldsImage &image : images) {
        SCOPED_TRACE(image.name);
        // All 256 entries are filled whatever the map length; with a map of 3 entries, only the
        // first 9 bytes matter to the pixels.
        const Bytes palette = RandomBytes(random, 768);
        Bytes id = RandomBytes(random, image.idBytes);
        const size_t pixelBytes = HostPixelBytes(image.colorType);
        const size_t lineBytes = pixelBytes * static_cast<size_t>(image.width);
        Bytes lines = RunnyBytes(random, lineBytes * static_cast<size_t>(image.height), pixelBytes);
        if (image.colorType == IFF_COLOR_PALETTE) {
            for (uint8_t &index : lines) {
                // Keeps every index inside the map: with 3 entries, 200 becomes 2. This divides by
                // mapLength, so a colour-mapped row in the table must not have a map length of 0.
                index = static_cast<uint8_t>(index % image.mapLength);
            }
        }
        // The host's lines go in the order the file stores them: bottom row
        // first in a bottom-up file.
        Bytes expected;
        for (int32_t row = 0; row < image.height; ++row) {
            const int32_t stored = image.bottomUp != 0 ? image.height - 1 - row : row;
            const uint8_t *line = lines.data() + static_cast<size_t>(stored) * lineBytes;
            for (size_t at = 0; at < lineBytes; at += pixelBytes) {
                AppendRgba(image.colorType, line + at, palette, expected);
            }
        }

        const std::filesystem::path tga = dir / (std::string(image.name) + ".tga");
        IFFImageInfo info = WriteInfo(image.colorType, 8, image.compression, image.width, image.height);
        const int32_t handle = IFFOpen(tga.c_str(), IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        if (image.mapLength != 0) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_MAPLENGTH, image.mapLength, 0, nullptr), IFF_OK);
        }
        // The ID lies between the 18-byte header and whatever follows, so its length moves the
        // pixel data: 7 ID bytes in a grey-alpha file put the first pixel at byte 25. A decoder
        // that misses the length reads every pixel from the wrong place.
        ASSERT_EQ(IFFControl(handle, IFFCTL_IMAGEID, static_cast<int32_t>(id.size()), 0, id.data()), IFF_OK);
        ASSERT_EQ(IFFControl(handle, IFFCTL_BOTTOMUP, image.bottomUp, 0, nullptr), IFF_OK);
        if (image.colorType == IFF_COLOR_PALETTE) {
            // The cast is needed because IFFControl takes its data argument as a pointer to
            // non-const.
            ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(palette.data())),
                      IFF_OK);
        }
        // One call passes all the lines, packed lineBytes apart with no padding between them.
        ASSERT_EQ(IFFPutLine(handle, static_cast<uint32_t>(image.height), lines.data()), IFF_OK);
        // The file has to be closed before stb_image or the checker opens it by path, so that they
        // see it complete.
        ASSERT_EQ(IFFClose(handle), IFF_OK);

#ifdef TGAIFF_TESTS_HAVE_STB
        EXPECT_EQ(StbRgba(tga, image.width, image.height), expected) << "stb_image";
#endif
        const std::filesystem::path rgba = dir / (std::string(image.name) + ".rgba");
        const std::filesystem::path idFile = dir / (std::string(image.name) + ".id");
        WriteFile(rgba, expected);
        // Written even when the ID is empty, so the checker gets five words for every image.
        WriteFile(idFile, id);
        for (const std::string &word : {tga.string(), rgba.string(), std::to_string(image.width),
                                        std::to_string(image.height), idFile.string()}) {
            // The words reach the shell unquoted, so image names in the table must contain no
            // spaces or shell characters.
            command += ' ';
            command += word;
        }
    }
    // std::system returns 0 only when the checker exits with success, so one bad image fails the
    // whole run; the message shows the full command.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tgaiff::test
