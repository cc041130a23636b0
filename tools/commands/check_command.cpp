// tgaiff check: decodes every line of each file and reports the first failure.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

constexpr const char *kCheckHelp =
    "usage: tgaiff check [--plugin PATH] FILE...\n"
    "\n"
    "Reads each TGA file through the plug-in as a host would: the header, the\n"
    "colour map of colour-mapped images and every line. Prints \"FILE: OK\", or\n"
    "\"FILE: FAILED\" with the first step that failed and why.\n"
    "\n"
    "  --plugin PATH  the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                 default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when any file fails, 2 on a usage mistake.\n";

// Stops at the first step that fails and leaves the reason in `failure`. `held` is declared before
// `source`, so it is destroyed after it and stays valid for as long as the source may refer to it.
[[nodiscard]] bool CheckFile(const Plugin &plugin, const std::string &file, Failure &failure) {
    std::vector<uint8_t> held;
    TgaSource source(plugin);
    if (!source.OpenOperand(file, held, failure)) {
        return false;
    }
    // The colours themselves are dropped; only the status of reading them counts.
    if (source.info().colorType == IFF_COLOR_PALETTE) {
        uint8_t palette[kPaletteBytes];
        const int32_t status = source.ReadPalette(palette);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "reading the colour map", status);
        }
    }
    // One line at a time, so that an image of any size is checked in little memory.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[source.lineBytes()]);
    // The nothrow form turns a lack of memory into a failure of this one file, and the loop in
    // RunCheck goes on with the next.
    if (!line) {
        return Fail(failure, "holding a line", "not enough memory");
    }
    // Every pass overwrites the same buffer, since only the success of the read matters.
    for (int32_t at = 0; at < source.info().height; ++at) {
        if (!source.ReadLine(line.get(), failure)) {
            return false;
        }
    }
    // A file whose lines could all be read still fails when closing it does.
    return source.Close(failure);
}

}  // namespace

int RunCheck(const std::vector<std::string> &arguments) {
    bool help = false;
    std::string pluginPath;
    std::vector<std::string> files;
    if (!ParseArguments("check", arguments, {}, help, pluginPath, files)) {
        return kExitUsage;
    }
    if (help) {
        std::fputs(kCheckHelp, stdout);
        return kExitOk;
    }
    if (files.empty()) {
        std::fputs("tgaiff check: no file named (see tgaiff check --help)\n", stderr);
        return kExitUsage;
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    size_t failed = 0;
    for (const std::string &file : files) {
        // A fresh record for each file, so no reason carries over from the one before.
        Failure failure;
        if (CheckFile(plugin, file, failure)) {
            std::printf("%s: OK\n", file.c_str());
        } else {
            std::printf("%s: FAILED %s\n", file.c_str(), FailureWords(failure).c_str());
            ++failed;
        }
        // Flushing after each file shows results as they come, also through a pipe, and puts them
        // ahead of the summary on standard error.
        std::fflush(stdout);
    }
    if (failed != 0) {
        // The casts give %lu the type it expects, because the width of size_t differs between
        // platforms.
        std::fprintf(stderr, "tgaiff check: %lu of %lu files failed\n", static_cast<unsigned long>(failed),
                     static_cast<unsigned long>(files.size()));
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tgaiff::tool
