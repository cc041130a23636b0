// tgaiff check: decodes every line of each file and reports the first failure.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands/batch_inputs.h"
#include "commands/batch_run.h"
#include "commands/command_line.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

constexpr const char *kCheckHelp =
    "usage: tgaiff check [--recursive] [-j N] [--plugin PATH] FILE...\n"
    "\n"
    "Reads each TGA file through the plug-in as a host would: the header, the\n"
    "colour map of colour-mapped images and every line. Prints \"FILE: OK\", or\n"
    "\"FILE: FAILED: STEP: REASON\", the first step that failed and why.\n"
    "\n"
    "  --recursive    a FILE that is a folder gives the .tga files below it\n"
    "  -j N           check N files at once (default: the processors tgaiff may\n"
    "                 use); the output keeps the order of the files\n"
    "  --plugin PATH  the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                 default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when any file fails, 2 on a usage mistake.\n";

// Stops at the first step that fails, with `failure` telling which. It runs on several threads at
// once, sharing only the plug-in: source and buffers are its own. `held` is declared before
// `source` and so destroyed after it; keep that order, as OpenOperand is given both.
[[nodiscard]] bool CheckFile(const Plugin &plugin, const std::string &file, Failure &failure) {
    std::vector<uint8_t> held;
    TgaSource source(plugin);
    if (!source.OpenOperand(file, held, failure)) {
        return false;
    }
    // Only the status matters here; the colours are dropped. ReadPalette returns a bare status, so
    // the step is named here, whereas ReadLine fills in `failure` itself.
    if (source.info().colorType == IFF_COLOR_PALETTE) {
        uint8_t palette[kPaletteBytes];
        const int32_t status = source.ReadPalette(palette);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "reading the colour map", status);
        }
    }
    // One line at a time, so that an image of any size is checked in little memory.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[source.lineBytes()]);
    // The nothrow form gives null instead of throwing, so a line too large for memory fails this
    // file and not the whole run.
    if (!line) {
        return Fail(failure, "holding a line", "not enough memory");
    }
    // ReadLine takes no line number: each call moves on by one, and every line overwrites the last
    // in the same buffer.
    for (int32_t at = 0; at < source.info().height; ++at) {
        if (!source.ReadLine(line.get(), failure)) {
            return false;
        }
    }
    // A file whose lines all decoded can still fail on closing.
    return source.Close(failure);
}

}  // namespace

// Settles help and usage mistakes before the plug-in is loaded, so neither needs a plug-in that
// works.
int RunCheck(const std::vector<std::string> &arguments) {
    bool help = false;
    bool recursive = false;
    std::string jobs;
    std::string pluginPath;
    std::vector<std::string> operands;
    // A null flag marks an option that takes a value; both spellings fill the same string.
    const std::vector<Option> accepted = {
        {"--recursive", &recursive},
        {"-j", nullptr, &jobs},
        {"--jobs", nullptr, &jobs},
    };
    if (!ParseArguments("check", arguments, accepted, help, pluginPath, operands)) {
        return kExitUsage;
    }
    if (help) {
        std::fputs(kCheckHelp, stdout);
        return kExitOk;
    }
    if (operands.empty()) {
        std::fputs("tgaiff check: no file named (see tgaiff check --help)\n", stderr);
        return kExitUsage;
    }
    unsigned threads = 1;
    if (!ParseJobs("check", jobs, threads)) {
        return kExitUsage;
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    // The filter applies to files found below folders. A file named outright is checked whatever
    // its ending.
    const BatchList list =
        ListBatchFiles(operands, recursive, [](FileFormat format) { return format == FileFormat::kTga; });
    for (const std::string &line : list.failures) {
        std::fputs(line.c_str(), stderr);
    }
    // Folders that could not be read count as failures from the start: one of them and two bad
    // files among ten give "3 of 11 files failed".
    std::atomic<size_t> failed{list.failures.size()};
    OrderedOutput output(list.files.size());
    // Stays false, so one bad file does not stop the rest. OrderedOutput depends on this: an index
    // never delivered would hold back every verdict after it.
    const std::atomic<bool> never{false};
    RunEach(
        list.files.size(), threads,
        [&](size_t index) {
            const std::string &file = list.files[index].input;
            Failure failure;
            std::string verdict = file + ": OK\n";
            if (!CheckFile(plugin, file, failure)) {
                verdict = file + ": FAILED: " + FailureWords(failure) + "\n";
                ++failed;
            }
            // Verdicts, failures included, go to standard output; standard error gets the folder
            // messages and the closing count.
            output.Deliver(index, std::move(verdict), "");
        },
        never);
    const size_t total = list.files.size() + list.failures.size();
    if (failed != 0) {
        std::fprintf(stderr, "tgaiff check: %lu of %lu files failed\n",
                     static_cast<unsigned long>(failed.load()), static_cast<unsigned long>(total));
        return kExitFailure;
    }
    // Also reached when the folders held no file to check: nothing failed, so nothing is printed.
    return kExitOk;
}

}  // namespace tgaiff::tool
