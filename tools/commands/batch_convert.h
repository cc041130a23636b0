// tgaiff convert IN... --out-dir DIR --to FORMAT: many conversions at once.
#pragma once

#include <string>
#include <vector>

#include "commands/convert_file.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

struct BatchSettings {
    std::string outDir;
    bool recursive = false;  // folders among the inputs give the files below them
    bool quiet = false;      // no progress line
    bool failFast = false;   // the first failure stops the batch
    unsigned jobs = 1;       // files converted at once
    ConvertRequest request;  // what every conversion shares (the output's name is each file's)
};

// Converts every input into the output folder, each on its own thread's
// plug-in handles, and ends with one summary line. Returns the exit status:
// 0 every file converted, 1 any failed, 2 a usage mistake (two inputs that
// would give one output name), 3 a cut file salvaged (--partial) and none failed.
[[nodiscard]] int RunConvertBatch(const Plugin &plugin, const std::vector<std::string> &operands,
                                  const BatchSettings &settings);

}  // namespace tgaiff::tool
