// The image formats the converter knows, told apart by the file name's ending.
#pragma once

#include <string>

namespace tgaiff::tool {

enum class FileFormat { kTga, kPng, kPgm, kPpm, kPam, kPnm };

// The format a name ends in (".tga", ".PNG", ...); false for an unknown ending.
// ".pnm" names any Netpbm image, to read only.
[[nodiscard]] bool FormatFromName(const std::string &name, FileFormat &format);

// "TGA", "PNG", ...
[[nodiscard]] const char *FormatName(FileFormat format);

}  // namespace tgaiff::tool
