// The files a batch works on: the inputs as named, and with --recursive the
// files below the folders among them, in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/file_format.h"

namespace tgaiff::tool {

struct BatchFile {
    std::string input;     // as named, or the folder named joined to the path below it
    std::string relative;  // where it lies below its folder ("a/b.png"), or its bare name when named
    bool named = true;     // named on the command line, not found below a folder
    bool known = false;    // the name's ending says a format
    FileFormat format = FileFormat::kTga;
    uint64_t bytes = 0;  // its size, for the progress line
};

struct BatchList {
    std::vector<BatchFile> files;
    size_t skipped = 0;  // found below a folder, of a format the batch does not read or in `exclude`
    std::vector<std::string> failures;  // folders that could not be read, a message line each
    std::vector<std::string> notes;     // `exclude` where a walk met it with files in it, a message line each
};

// Lists `operands` in their order; with `recursive`, a folder among them
// gives the files below it, sorted by path, those whose ending `reads`
// accepts (the others are counted as skipped). Symbolic links to folders are
// not followed, so a walk stays below its folder; `exclude` (when it exists)
// is a folder left out of every walk, the batch's own output folder: the
// files in it count as skipped, and a note names it.
[[nodiscard]] BatchList ListBatchFiles(const std::vector<std::string> &operands, bool recursive,
                                       const std::function<bool(FileFormat)> &reads,
                                       const std::string &exclude = {});

}  // namespace tgaiff::tool
