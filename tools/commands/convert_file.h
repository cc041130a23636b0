// One conversion: an input read whole, fitted to the output's format and
// written, the output replacing its name only once complete. The one-file
// form of convert runs it once; the batch form once for each file, on
// several threads at once, each conversion on its own plug-in handles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "formats/file_format.h"
#include "formats/output_fit.h"
#include "plugin/plugin.h"

namespace tgaiff::tool {

// Where the input comes from: a named file, or standard input held in memory.
struct ConvertInput {
    std::string path;  // the file, or "-"
    std::string name;  // as messages name it
    bool standard = false;
    std::vector<uint8_t> bytes;  // standard input
    FileFormat format = FileFormat::kTga;
};

struct ConvertRequest {
    std::string out;  // the output file, or "-" for standard output
    FileFormat outFormat = FileFormat::kTga;
    ConvertOptions options;
    bool partial = false;  // --partial: a cut TGA input still gives its image
    bool force = false;    // --force: replace an output the user may not write
    bool showProgress = true;
    // Set by a batch: a finished output is not synced and renamed before
    // ConvertFile returns, but handed over, with the conversion's status
    // (kExitOk or kExitPartial), to be synced and renamed on another thread.
    std::function<void(FinishedOutput &&output, int status)> handOver;
};

// Takes each message line ("tgaiff: FILE: ...\n") as the conversion makes it.
using MessageSink = std::function<void(const std::string &line)>;

// Converts `input` as `request` says. Returns kExitOk, kExitFailure, or
// kExitPartial when --partial wrote the image of a cut file; every failure
// and the partial image's note go to `messages`, a line each.
[[nodiscard]] int ConvertFile(const Plugin &plugin, ConvertInput &input, const ConvertRequest &request,
                              const MessageSink &messages);

}  // namespace tgaiff::tool
