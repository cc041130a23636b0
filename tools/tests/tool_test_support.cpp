/*
 * Runs programs as child processes with their streams redirected, and makes, writes, reads and
 * compares the small images that the tool's tests feed them. A test usually takes a TempFolder,
 * fills it with generated pixels through the writers, calls RunProgram there and reads the result
 * back into Pixels. Generated images come from a generator the caller seeds, so a run can be
 * repeated. The image readers report bad input by returning an empty or default value, which a
 * test then sees as a mismatch.
 */
#include "tool_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace tgaiff::tool::test {

namespace {

// A file that is missing or cannot be opened reads as an empty string.
[[nodiscard]] std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Starts argv[0] directly, without a shell or a search of PATH, waits for it to end and returns
// its exit status and output. Sending the streams to files and not to pipes lets the child write
// any amount while this process only waits.
RunResult RunProgram(const std::vector<std::string> &argv, const fs::path &folder,
                     const std::vector<std::string> &environment, const fs::path &outFile,
                     const fs::path &inFile) {
    // Lives until the function returns, so the captured files have to be read into `result` before
    // that.
    TempFolder capture;
    const fs::path outPath = outFile.empty() ? capture / "out" : outFile;
    const fs::path errPath = capture / "err";
    std::vector<std::string> variables;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        // 14 is the length of "TGAIFF_PLUGIN=". The variable is dropped so that the caller's shell
        // cannot pick the plug-in; a test that wants it set passes it in `environment`, which is
        // added after this loop.
        if (std::strncmp(*variable, "TGAIFF_PLUGIN=", 14) != 0) {
            variables.emplace_back(*variable);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char *> envp;
    // The pointers refer to the strings inside `variables`, so the list must not grow or change
    // from here until the child has started. The same holds for `arguments` below.
    for (std::string &variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char *> args;
    for (std::string &argument : arguments) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        // The actions run in the child in the order they are added, so the redirections after this
        // one already see the new folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    // Made absolute in this process, since the child opens it after changing folder and would look
    // for a relative path there. /dev/null gives a child that reads its input an immediate end,
    // not the terminal.
    const fs::path inPath = inFile.empty() ? fs::path("/dev/null") : fs::absolute(inFile);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    RunResult result;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report it through errno, so
    // strerror gets the returned value.
    if (spawned != 0) {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait, which then has to be taken up again.
    while (waitpid(child, &status, 0) < 0) {
    }
    // A child that a signal ended has no exit status; -1 stands for that and cannot be mistaken
    // for a real one, which lies in 0 to 255.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outFile.empty()) {
        result.out = ReadText(outPath);
    }
    result.err = ReadText(errPath);
    return result;
}

// An empty TMPDIR counts as unset. mkdtemp creates the folder and writes the name it chose over
// the six X, so `pattern` must be writable and is kept only afterwards.
TempFolder::TempFolder() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tgaiff-tool-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all does not throw for a file it cannot delete, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory_iterator is unspecified; sorting lets two listings be compared
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds an image out of runs of equal pixels. With `colors` above 0 each run takes a pixel from a
// random palette of that size; with 0 it gets fresh random samples. `maxValue` must not exceed
// 255, as samples are stored in one byte.
Pixels RunnyPixels(std::mt19937 &random, int32_t width, int32_t height, int32_t channels, int32_t colors,
                   int32_t maxValue) {
    std::vector<std::vector<uint8_t>> palette;
    std::uniform_int_distribution<int> sample(0, maxValue);
    for (int32_t color = 0; color < colors; ++color) {
        std::vector<uint8_t> entry;
        for (int32_t at = 0; at < channels; ++at) {
            entry.push_back(static_cast<uint8_t>(sample(random)));
        }
        palette.push_back(entry);
    }
    Pixels pixels{width, height, channels, maxValue, {}};
    std::vector<uint8_t> pixel(static_cast<size_t>(channels));
    std::uniform_int_distribution<int> runLength(1, 40);
    // Not reset at the end of a row, so a run can go on into the next one: in a 6 pixel wide image
    // a run of 10 covers at least two rows.
    int32_t left = 0;
    for (int64_t at = 0; at < static_cast<int64_t>(width) * height; ++at) {
        if (left == 0) {
            // Half the runs are single pixels, so raw packets come up as often as runs.
            left = random() % 2 == 0 ? 1 : runLength(random);
            if (colors > 0) {
                pixel = palette[static_cast<size_t>(random() % static_cast<unsigned>(colors))];
            } else {
                for (uint8_t &value : pixel) {
                    value = static_cast<uint8_t>(sample(random));
                }
            }
        }
        --left;
        pixels.samples.insert(pixels.samples.end(), pixel.begin(), pixel.end());
    }
    return pixels;
}

// Grey is repeated into red, green and blue, and a missing alpha becomes `maxValue`, which is
// opaque. The grey and alpha pair 9, 200 gives 9, 9, 9, 200; a single grey 9 at maximum 255 gives
// 9, 9, 9, 255.
Pixels AsRgba(const Pixels &pixels) {
    Pixels rgba{pixels.width, pixels.height, 4, pixels.maxValue, {}};
    for (size_t at = 0; at < pixels.samples.size(); at += static_cast<size_t>(pixels.channels)) {
        const uint8_t *pixel = pixels.samples.data() + at;
        const bool grey = pixels.channels <= 2;
        const bool alpha = pixels.channels == 2 || pixels.channels == 4;
        rgba.samples.push_back(pixel[0]);
        rgba.samples.push_back(grey ? pixel[0] : pixel[1]);
        rgba.samples.push_back(grey ? pixel[0] : pixel[2]);
        rgba.samples.push_back(alpha ? pixel[pixels.channels - 1] : static_cast<uint8_t>(pixels.maxValue));
    }
    return rgba;
}

size_t DistinctColours(const Pixels &rgb) {
    std::set<uint32_t> colours;
    // Takes three samples per pixel and packs them into one number, so 1, 2, 3 becomes 0x010203
    // and different colours never share a key.
    for (size_t at = 0; at + 2 < rgb.samples.size(); at += 3) {
        colours.insert(static_cast<uint32_t>(rgb.samples[at]) << 16 | rgb.samples[at + 1] << 8 |
                       rgb.samples[at + 2]);
    }
    return colours.size();
}

Pixels Flipped(const Pixels &pixels) {
    Pixels flipped = pixels;
    const size_t rowBytes = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.channels);
    for (int32_t y = 0; y < pixels.height; ++y) {
        // Reads from the untouched `pixels` and not from the copy, so no row is overwritten before
        // it is used. With 3 rows, row 0 receives row 2.
        std::memcpy(flipped.samples.data() + static_cast<size_t>(y) * rowBytes,
                    pixels.samples.data() + static_cast<size_t>(pixels.height - 1 - y) * rowBytes, rowBytes);
    }
    return flipped;
}

Pixels AsFiveBit(const Pixels &pixels) {
    Pixels narrow = AsRgba(pixels);
    for (size_t at = 0; at < narrow.samples.size(); ++at) {
        // Alpha is not narrowed: it does not come from a 16-bit pixel.
        if (at % 4 == 3) {
            narrow.samples[at] = 0;
        } else if (pixels.maxValue != 31) {
            // Drops the low three bits: 255 becomes 31 and 200 becomes 25. Samples whose maximum
            // is already 31 are left as they are.
            narrow.samples[at] = static_cast<uint8_t>(narrow.samples[at] >> 3);
        }
    }
    narrow.maxValue = 31;
    return narrow;
}

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const fs::path &path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// PAM takes 1 to 4 channels, which index the tuple types. The other form knows only grey (P5) and
// colour (P6), so it needs 1 or 3 channels.
void WritePnm(const fs::path &path, const Pixels &pixels, bool pam) {
    static const char *const kTupleTypes[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::ostringstream header;
    if (pam) {
        header << "P7\nWIDTH " << pixels.width << "\nHEIGHT " << pixels.height << "\nDEPTH "
               << pixels.channels << "\nMAXVAL " << pixels.maxValue << "\nTUPLTYPE "
               << kTupleTypes[pixels.channels] << "\nENDHDR\n";
    } else {
        header << (pixels.channels == 1 ? "P5" : "P6") << "\n"
               << pixels.width << " " << pixels.height << "\n"
               << pixels.maxValue << "\n";
    }
    const std::string text = header.str();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), pixels.samples.begin(), pixels.samples.end());
    WriteBytes(path, bytes);
}

namespace {

// Reads white-space separated header words, skipping comments.
class Words {
public:
    explicit Words(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    // Stops on the white space that ends the word without consuming it, which RasterStart relies
    // on. At the end of the data it returns an empty string.
    std::string Next() {
        for (;;) {
            while (at_ < bytes_.size() && std::isspace(bytes_[at_]) != 0) {
                ++at_;
            }
            if (at_ < bytes_.size() && bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n') {
                    ++at_;
                }
                continue;
            }
            break;
        }
        std::string word;
        while (at_ < bytes_.size() && std::isspace(bytes_[at_]) == 0) {
            word += static_cast<char>(bytes_[at_++]);
        }
        return word;
    }
    int Number() { return std::atoi(Next().c_str()); }
    // The raster starts after one white-space byte (the end of the PAM ENDHDR line).
    size_t RasterStart() const { return at_ + 1; }

private:
    // Only a reference, so the bytes must outlive this object.
    const std::vector<uint8_t> &bytes_;
    size_t at_ = 0;
};

}  // namespace

Pixels ReadPnm(const fs::path &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    Words words(bytes);
    Pixels pixels;
    const std::string magic = words.Next();
    if (magic == "P7") {
        // PAM header lines may come in any order. A key that is not handled has its one value
        // skipped, and the empty word at the end of the data stops the loop when ENDHDR is absent.
        for (std::string key = words.Next(); !key.empty() && key != "ENDHDR"; key = words.Next()) {
            if (key == "WIDTH") {
                pixels.width = words.Number();
            } else if (key == "HEIGHT") {
                pixels.height = words.Number();
            } else if (key == "DEPTH") {
                pixels.channels = words.Number();
            } else if (key == "MAXVAL") {
                pixels.maxValue = words.Number();
            } else {
                (void)words.Next();
            }
        }
    } else if (magic == "P5" || magic == "P6") {
        pixels.channels = magic == "P5" ? 1 : 3;
        pixels.width = words.Number();
        pixels.height = words.Number();
        pixels.maxValue = words.Number();
    } else {
        return Pixels{};
    }
    const size_t size = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) *
                        static_cast<size_t>(pixels.channels);
    // Valid only now, with the last header word just read.
    const size_t start = words.RasterStart();
    // Larger maximums take two bytes per sample, which Pixels cannot hold. A raster that is too
    // short is refused whole; extra bytes after it are ignored.
    if (pixels.maxValue > 255 || start + size > bytes.size()) {
        return Pixels{};
    }
    pixels.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                          bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return pixels;
}

TgaHeader ReadTgaHeader(const fs::path &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    TgaHeader header;
    // A file shorter than the header leaves every field at its default.
    if (bytes.size() >= 18) {
        header.colorMapType = bytes[1];
        header.imageType = bytes[2];
        header.mapEntryBits = bytes[7];
        header.pixelDepth = bytes[16];
        header.topDown = (bytes[17] & 0x20) != 0;
    }
    return header;
}

void WriteRgbaTga(const fs::path &path, const Pixels &rgba) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(rgba.width);
    // TGA stores numbers low byte first: a width of 300 is 0x2C and then 0x01.
    bytes[13] = static_cast<uint8_t>(rgba.width >> 8);
    bytes[14] = static_cast<uint8_t>(rgba.height);
    bytes[15] = static_cast<uint8_t>(rgba.height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // top row first, 8 alpha bits
    for (size_t at = 0; at < rgba.samples.size(); at += 4) {
        // The file order is blue, green, red, alpha, so the first and third samples change places.
        bytes.insert(bytes.end(),
                     {rgba.samples[at + 2], rgba.samples[at + 1], rgba.samples[at], rgba.samples[at + 3]});
    }
    WriteBytes(path, bytes);
}

// The same name gives the same seed on every platform, which std::hash does not promise. The
// multiplication wraps at 32 bits, which is well defined for unsigned numbers.
uint32_t SeedOf(const std::string &name) {
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

// The tolerance is inclusive: 10 and 12 are near at 2 but not at 1. `maxValue` is not compared.
bool Near(const Pixels &a, const Pixels &b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.samples.size() != b.samples.size()) {
        return false;
    }
    for (size_t at = 0; at < a.samples.size(); ++at) {
        if (std::abs(static_cast<int>(a.samples[at]) - static_cast<int>(b.samples[at])) > tolerance) {
            return false;
        }
    }
    return true;
}

bool HasPillow() {
    // A static local, so the program is started once per process and later calls reuse the answer.
    static const bool present = RunProgram({kPython, "-c", "import PIL.Image"}).exitStatus == 0;
    return present;
}

bool HasMagick() {
    // Looks for the name in the output and not at the exit status, so another program at that path
    // does not pass for it.
    static const bool present =
        RunProgram({kMagick, "-version"}).out.find("ImageMagick") != std::string::npos;
    return present;
}

bool HasNetpbm() {
    // Both programs have to be executable; neither is started.
    static const bool present =
        access("/usr/bin/pamtotga", X_OK) == 0 && access("/usr/bin/tgatoppm", X_OK) == 0;
    return present;
}

}  // namespace tgaiff::tool::test
