// Files written by the plug-in, opened by another TGA reader (Pillow) with
// the same pixels, alpha included; grey with alpha as Pillow's own LA.
// Skipped, not passed, when the peer is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_test.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Debian's interpreter, which sees Debian's python3-pil whatever python3 is first on PATH.
constexpr const char *kPython = "/usr/bin/python3";

// The pixels take two paths that must meet: the plug-in packs the host lines into a .tga file,
// while AppendExpected works out from the same lines what a reader should see and stores that as a
// bare .rgb file. After all images are written, one run of the Python script is given both paths
// and the size of each image, and its exit code decides the test.
class PeerReaderWriteTest : public PluginTest {};

// One image to write. The first fields go into the open call, while sampleMode and packetRule are
// set on the open handle before any line. The default packetRule lets table rows leave it out.
struct PeerImage {
    const char *name;
    int32_t colorType;
    int32_t bitsPerSample;
    int32_t compression;
    int32_t sampleMode;
    int32_t width;
    int32_t height;
    bool sendPalette;  // after the lines, to show the map need not come first
    int32_t packetRule = IFF_PACKETS_STANDARD;
};

size_t HostPixelBytes(const PeerImage &image) {
    if (image.colorType == IFF_COLOR_RGBA) {
        return 4;
    }
    if (image.colorType == IFF_COLOR_GRAYALPHA) {
        return 2;
    }
    if (image.colorType != IFF_COLOR_RGB) {
        return 1;
    }
    return image.bitsPerSample == 5 && image.sampleMode == IFF_SAMPLES_RAW ? 2 : 3;
}

// The red, green and blue (and alpha) the file must show for one host
// pixel, in the bits the file keeps: 5-bit values for 16-bit pixels.
void AppendExpected(const PeerImage &image, const uint8_t *host, const std::vector<uint8_t> &palette,
                    std::vector<uint8_t> &expected) {
    auto put = [&expected](uint32_t red, uint32_t green, uint32_t blue) {
        expected.insert(expected.end(),
                        {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    };
    if (image.colorType == IFF_COLOR_RGBA) {
        expected.insert(expected.end(), host, host + 4);
    } else if (image.colorType == IFF_COLOR_GRAYALPHA) {
        expected.insert(expected.end(), host, host + 2);
    } else if (image.colorType == IFF_COLOR_GRAY) {
        put(host[0], host[0], host[0]);
    } else if (image.colorType == IFF_COLOR_PALETTE) {
        const size_t entry = static_cast<size_t>(host[0]) * 3;
        put(palette[entry], palette[entry + 1], palette[entry + 2]);
    } else if (image.bitsPerSample == 8) {
        put(host[0], host[1], host[2]);
    } else if (image.sampleMode == IFF_SAMPLES_RAW) {
        const uint32_t word = host[0] | (host[1] << 8);
        put((word >> 10) & 31, (word >> 5) & 31, word & 31);
    } else if (image.sampleMode == IFF_SAMPLES_UNSCALED) {
        put(host[0] & 31, host[1] & 31, host[2] & 31);
    } else if (image.sampleMode == IFF_SAMPLES_SCALED) {
        const auto narrowed = [](uint32_t sample) { return (sample * 31 + 127) / 255; };
        put(narrowed(host[0]), narrowed(host[1]), narrowed(host[2]));
    } else {
        put(host[0] >> 3, host[1] >> 3, host[2] >> 3);
    }
}

// A failed ASSERT leaves only this helper. The caller carries on, though the test still counts as
// failed.
void WriteFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

TEST_F(PeerReaderWriteTest, PillowReadsTheWrittenPixels) {
    const std::string probe = std::string(kPython) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "Pillow for " << kPython << " is not installed (Debian package python3-pil)";
    }
    const PeerImage images[] = {
        {"grey", IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 3, 37, 5, false},
        {"grey-rle", IFF_COLOR_GRAY, 8, IFF_COMPRESS_RLE, 3, 300, 3, false},
        {"mapped", IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 3, 20, 4, true},
        {"mapped-rle", IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 3, 200, 3, true},
        {"mapped-black", IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 3, 9, 2, false},
        {"rgb24", IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 3, 33, 7, false},
        {"rgb24-rle", IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 3, 260, 4, false},
        {"rgb16-mode3", IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 3, 25, 3, false},
        {"rgb16-rle-mode2", IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 2, 140, 3, false},
        {"rgb16-rle-mode1", IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 1, 140, 2, false},
        {"rgb16-rle-mode0", IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 0, 131, 2, false},
        {"rgb16-mode4", IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 4, 140, 3, false},
        {"rgba32", IFF_COLOR_RGBA, 8, IFF_COMPRESS_NONE, 3, 29, 5, false},
        {"rgba32-rle", IFF_COLOR_RGBA, 8, IFF_COMPRESS_RLE, 3, 270, 4, false},
        {"grey-alpha", IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_NONE, 3, 31, 5, false},
        {"grey-alpha-rle", IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_RLE, 3, 270, 4, false},
        // Compact packets: runs and raw packets of up to 128 pixels, runs of two inside raw stretches.
        {"grey-compact", IFF_COLOR_GRAY, 8, IFF_COMPRESS_RLE, 3, 300, 3, false, IFF_PACKETS_COMPACT},
        {"mapped-compact", IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 3, 257, 3, true, IFF_PACKETS_COMPACT},
        {"rgb24-compact", IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 3, 260, 4, false, IFF_PACKETS_COMPACT},
        {"rgb16-compact", IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 3, 140, 3, false, IFF_PACKETS_COMPACT},
        {"rgba32-compact", IFF_COLOR_RGBA, 8, IFF_COMPRESS_RLE, 3, 270, 4, false, IFF_PACKETS_COMPACT},
        {"grey-alpha-compact", IFF_COLOR_GRAYALPHA, 8, IFF_COMPRESS_RLE, 3, 270, 4, false,
         IFF_PACKETS_COMPACT},
    };
    char pattern[] = "/tmp/tgaiff-peer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    std::string command = std::string(kPython) + " " + TGAIFF_TESTS_DIR + "/peer_reader_check.py";
    std::mt19937 random(1234);
    for (const PeerImage &image : images) {
        SCOPED_TRACE(image.name);
        const std::vector<uint8_t> palette = RandomBytes(random, 768);
        const size_t pixelBytes = HostPixelBytes(image);
        const std::vector<uint8_t> lines =
            RunnyBytes(random, pixelBytes * static_cast<size_t>(image.width * image.height), pixelBytes);
        std::vector<uint8_t> expected;
        const std::vector<uint8_t> black(768, 0);
        for (size_t at = 0; at < lines.size(); at += pixelBytes) {
            AppendExpected(image, lines.data() + at, image.sendPalette ? palette : black, expected);
        }

        const std::filesystem::path tga = dir / (std::string(image.name) + ".tga");
        IFFImageInfo info =
            WriteInfo(image.colorType, image.bitsPerSample, image.compression, image.width, image.height);
        const int32_t handle = IFFOpen(tga.c_str(), IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, image.sampleMode, 0, nullptr), IFF_OK);
        if (image.packetRule != IFF_PACKETS_STANDARD) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_PACKETS, image.packetRule, 0, nullptr), IFF_OK);
        }
        ASSERT_EQ(IFFPutLine(handle, static_cast<uint32_t>(image.height), lines.data()), IFF_OK);
        if (image.sendPalette) {
            ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(palette.data())),
                      IFF_OK);
        }
        ASSERT_EQ(IFFClose(handle), IFF_OK);

        const std::filesystem::path rgb = dir / (std::string(image.name) + ".rgb");
        WriteFile(rgb, expected);
        // Appended word by word: GCC 12 at -O3 takes `" " + std::string&&` for an
        // overlapping copy (a false -Wrestrict).
        for (const std::string &word :
             {tga.string(), rgb.string(), std::to_string(image.width), std::to_string(image.height),
              std::string(image.bitsPerSample == 5 ? "5" : "8"),
              std::string(image.colorType == IFF_COLOR_RGBA        ? "RGBA"
                          : image.colorType == IFF_COLOR_GRAYALPHA ? "LA"
                                                                   : "RGB")}) {
            command += ' ';
            command += word;
        }
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tgaiff::test
