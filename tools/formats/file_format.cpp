/*
 * Finds an image format from a file name, a --to word or the first bytes of the data, and gives a
 * format's name for messages. One table serves both directions. A word is turned into an ending
 * and takes the same path as a file name. Detection by bytes has no failure result, since data
 * without a known start counts as TGA.
 */
#include "formats/file_format.h"

#include <cctype>
#include <cstring>

namespace tgaiff::tool {

namespace {

struct FormatEnding {
    const char *ending;
    FileFormat format;
    const char *name;
};

constexpr FormatEnding kEndings[] = {
    {".tga", FileFormat::kTga, "TGA"}, {".png", FileFormat::kPng, "PNG"}, {".pgm", FileFormat::kPgm, "PGM"},
    {".ppm", FileFormat::kPpm, "PPM"}, {".pam", FileFormat::kPam, "PAM"}, {".pnm", FileFormat::kPnm, "PNM"},
};

}  // namespace

bool FormatFromName(const std::string &name, FileFormat &format) {
    const size_t dot = name.find_last_of('.');
    // A dot in front of a later separator belongs to a folder, so "a.png/b" has no ending.
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) {
        return false;
    }
    std::string ending = name.substr(dot);
    for (char &c : ending) {
        // tolower is undefined for negative values other than EOF, which a char above 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const FormatEnding &entry : kEndings) {
        if (ending == entry.ending) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

bool FormatFromWord(const std::string &word, FileFormat &format) {
    // A word is an ending without its dot; ".pnm" is for reading only.
    return word != "pnm" && word.find_first_of("./\\") == std::string::npos &&
           FormatFromName("." + word, format);
}

FileFormat FormatFromBytes(const std::vector<uint8_t> &bytes) {
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof kPngSignature &&
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
        return FileFormat::kPng;
    }
    // strchr also finds the zero that ends its string, so a zero byte is excluded separately.
    if (bytes.size() >= 3 && bytes[0] == 'P' && std::strchr("23567", bytes[1]) != nullptr && bytes[1] != 0 &&
        std::isspace(bytes[2]) != 0) {
        return FileFormat::kPnm;
    }
    return FileFormat::kTga;
}

const char *FormatName(FileFormat format) {
    for (const FormatEnding &entry : kEndings) {
        if (entry.format == format) {
            return entry.name;
        }
    }
    return "?";
}

}  // namespace tgaiff::tool
