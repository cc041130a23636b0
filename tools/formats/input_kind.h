// What a named input holds, found before a reader opens it, so that every
// command says the same about the same file whatever its name's ending.
#pragma once

#include <string>

#include "files/failure.h"
#include "formats/file_format.h"

namespace tgaiff::tool {

// Refuses a name that cannot be opened (in the plug-in's words for it) and a
// folder. `format` comes in as the name says; a file named as TGA, which has
// no signature of its own, leaves with the format its first bytes show (PNG
// or Netpbm) when they show one.
[[nodiscard]] bool ExamineInput(const std::string &path, FileFormat &format, Failure &failure);

// For the commands that read TGA only: "the file holds a PNG image, not a TGA image".
[[nodiscard]] bool FailNotTga(Failure &failure, FileFormat found);

}  // namespace tgaiff::tool
