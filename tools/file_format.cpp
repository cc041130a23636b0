/*
 * Maps file name endings to formats and formats to display names through one table, so a new
 * format needs a single new row here beside its enum value.
 */
#include "file_format.h"

#include <cctype>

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
    // A dot before the last separator belongs to a directory: "v1.2/photo" has no ending, although
    // its last dot is followed by text.
    if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) {
        return false;
    }
    std::string ending = name.substr(dot);
    for (char &c : ending) {
        // The cast to unsigned char matters: tolower is undefined for the negative values a plain
        // char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const FormatEnding &entry : kEndings) {
        if (ending == entry.ending) {
            // Set on a match only; an unknown ending leaves the caller's value untouched.
            format = entry.format;
            return true;
        }
    }
    return false;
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
