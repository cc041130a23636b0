// What the tests of the tgaiff tool share: running programs, temporary
// folders, small images made in code and read back from Netpbm files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tgaiff::tool::test {

namespace fs = std::filesystem;

// The tool under test, beside the plug-in in the build tree.
inline const std::string kTool = TGAIFF_TOOL_PATH;
// Debian's interpreter, which sees Debian's python3-pil whatever python3 is first on PATH.
inline const std::string kPython = "/usr/bin/python3";
// ImageMagick 6 from Debian; a `convert` elsewhere on PATH may be another program.
inline const std::string kMagick = "/usr/bin/convert";

struct RunResult {
    int exitStatus = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` (no shell) in `folder` (empty: the current one), standard input
// from `inFile` (empty: nothing), with TGAIFF_PLUGIN removed from the
// environment and `environment` ("NAME=value") added. Standard output goes to
// `outFile` when it is given.
[[nodiscard]] RunResult RunProgram(const std::vector<std::string> &argv, const fs::path &folder = {},
                                   const std::vector<std::string> &environment = {},
                                   const fs::path &outFile = {}, const fs::path &inFile = {});

// A folder of its own for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    ~TempFolder();
    [[nodiscard]] const fs::path &path() const { return path_; }
    [[nodiscard]] fs::path operator/(const std::string &name) const { return path_ / name; }
    // The names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    fs::path path_;
};

// Pixels as a test compares them: `channels` samples a pixel (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGB and alpha), top row first, 0 to maxValue.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t maxValue = 255;
    std::vector<uint8_t> samples;
    bool operator==(const Pixels &) const = default;
};

// Random pixels in runs (so that run-length encoders make runs and raw
// packets), drawn from `colors` colours when it is above 0. 16-bit-pixel
// tests use maxValue 31.
[[nodiscard]] Pixels RunnyPixels(std::mt19937 &random, int32_t width, int32_t height, int32_t channels,
                                 int32_t colors = 0, int32_t maxValue = 255);

// The same pixels as four samples (grey repeated, alpha maxValue when absent).
[[nodiscard]] Pixels AsRgba(const Pixels &pixels);
// The number of different colours of an RGB image.
[[nodiscard]] size_t DistinctColours(const Pixels &rgb);
// Upside down.
[[nodiscard]] Pixels Flipped(const Pixels &pixels);
// Every colour sample in 5 bits: kept at maxValue 31, the top five bits of an 8-bit one.
[[nodiscard]] Pixels AsFiveBit(const Pixels &pixels);

// Binary Netpbm files: PGM for one channel, PPM for three, PAM for any.
void WritePnm(const fs::path &path, const Pixels &pixels, bool pam);
// Reads a binary PGM, PPM or PAM file (maxValue up to 255); empty samples when it cannot.
[[nodiscard]] Pixels ReadPnm(const fs::path &path);

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes);
[[nodiscard]] std::vector<uint8_t> ReadBytes(const fs::path &path);

// The fields of a TGA header that tell a variant apart.
struct TgaHeader {
    int imageType = -1;
    int colorMapType = -1;
    int mapEntryBits = -1;
    int pixelDepth = -1;
    bool topDown = false;
};
[[nodiscard]] TgaHeader ReadTgaHeader(const fs::path &path);

// A TGA file built by hand: uncompressed true colour, 32 bits, top row first
// (a variant the plug-in reads but does not write).
void WriteRgbaTga(const fs::path &path, const Pixels &rgba);

// A seed for a test's random pixels from its name, the same on every run.
[[nodiscard]] uint32_t SeedOf(const std::string &name);

// Same size and layout, every sample within `tolerance`.
[[nodiscard]] bool Near(const Pixels &a, const Pixels &b, int tolerance);

// Whether a peer is installed: the program exists (and, for Pillow, imports).
[[nodiscard]] bool HasPillow();
[[nodiscard]] bool HasMagick();
[[nodiscard]] bool HasNetpbm();

}  // namespace tgaiff::tool::test
