// The image formats the converter knows, told apart by the file name's
// ending, by a --to word, or for standard input by the first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tgaiff::tool {

enum class FileFormat { kTga, kPng, kPgm, kPpm, kPam, kPnm };

// The format a name ends in (".tga", ".PNG", ...); false for an unknown ending.
// ".pnm" names any Netpbm image, to read only.
[[nodiscard]] bool FormatFromName(const std::string &name, FileFormat &format);

// The format --to names: "tga", "png", "ppm", "pgm" or "pam"; false for any other word.
[[nodiscard]] bool FormatFromWord(const std::string &word, FileFormat &format);

// The format of an input by its first bytes: PNG by its signature, Netpbm
// (kPnm) by "P2", "P3", "P5", "P6" or "P7" and white space; anything else is
// taken as TGA, which has no signature. No valid TGA header starts like either
// (its second byte, the colour-map type, is 0 or 1).
[[nodiscard]] FileFormat FormatFromBytes(const std::vector<uint8_t> &bytes);

// "TGA", "PNG", ...
[[nodiscard]] const char *FormatName(FileFormat format);

}  // namespace tgaiff::tool
