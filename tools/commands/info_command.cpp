// tgaiff info: what the plug-in reports about each file.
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

constexpr const char *kInfoHelp =
    "usage: tgaiff info [--json] [--recursive] [-j N] [--plugin PATH] FILE...\n"
    "\n"
    "Prints what the plug-in reports about each TGA file: size, colour type,\n"
    "bits per sample, compression, the order of the stored rows and, for\n"
    "colour-mapped images, the palette size. A file whose first line cannot\n"
    "be read (a header and nothing after it) is reported as failing.\n"
    "\n"
    "  --json         one JSON array for scripts, an object per file; a file\n"
    "                 that cannot be read has an \"error\" object instead\n"
    "  --recursive    a FILE that is a folder gives the .tga files below it\n"
    "  -j N           read N files at once (default: the processors tgaiff may\n"
    "                 use); the output keeps the order of the files\n"
    "  --plugin PATH  the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                 default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when a file cannot be read, 2 on a usage mistake.\n";

struct FileReport {
    std::string file;
    IFFImageInfo info{};
    int32_t paletteEntries = -1;  // -1: not colour-mapped; 0: colour-mapped without a colour map
    bool failed = false;
    Failure failure;
};

[[nodiscard]] const char *ColorTypeWords(int32_t colorType) {
    switch (colorType) {
        case IFF_COLOR_GRAY:
            return "grey";
        case IFF_COLOR_PALETTE:
            return "colour-mapped";
        case IFF_COLOR_RGB:
            return "RGB";
        case IFF_COLOR_RGBA:
            return "RGB with alpha";
        default:
            return "unknown colour type";
    }
}

[[nodiscard]] const char *ColorTypeKey(int32_t colorType) {
    switch (colorType) {
        case IFF_COLOR_GRAY:
            return "gray";
        case IFF_COLOR_PALETTE:
            return "palette";
        case IFF_COLOR_RGB:
            return "rgb";
        case IFF_COLOR_RGBA:
            return "rgba";
        default:
            return "unknown";
    }
}

[[nodiscard]] bool Describe(const Plugin &plugin, FileReport &report) {
    std::vector<uint8_t> held;
    TgaSource source(plugin);
    if (!source.OpenOperand(report.file, held, report.failure)) {
        return false;
    }
    report.info = source.info();
    if (report.info.colorType == IFF_COLOR_PALETTE) {
        const int32_t bytes = source.QueryPaletteBytes();
        if (bytes < 0) {
            return FailWithStatus(report.failure, "asking for the palette size", -bytes);
        }
        // The size says what the plug-in delivers; a file without a colour map has none to deliver.
        uint8_t palette[kPaletteBytes];
        const int32_t status = source.ReadPalette(palette);
        if (status != IFF_OK && status != IFF_ERR_UNSUPPORTED) {
            return FailWithStatus(report.failure, "reading the colour map", status);
        }
        report.paletteEntries = status == IFF_OK ? bytes / 3 : 0;
    }
    // The first line, so that a file with its header alone fails here as it fails to check and convert.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[source.lineBytes()]);
    if (!line) {
        return Fail(report.failure, "holding a line", "not enough memory");
    }
    if (!source.ReadLine(line.get(), report.failure)) {
        return false;
    }
    return source.Close(report.failure);
}

[[nodiscard]] std::string TextOf(const FileReport &report) {
    const IFFImageInfo &info = report.info;
    std::string text = report.file + ": " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                       ", " + ColorTypeWords(info.colorType) + ", " + std::to_string(info.bitsPerSample) +
                       " bits per sample, " +
                       (info.compression == IFF_COMPRESS_RLE ? "run-length compressed" : "uncompressed") +
                       ", stored " + (info.bottomUp != 0 ? "bottom" : "top") + " row first";
    if (report.paletteEntries > 0) {
        text += ", palette of " + std::to_string(report.paletteEntries) + " entries";
    } else if (report.paletteEntries == 0) {
        text += ", no colour map";
    }
    return text + "\n";
}

[[nodiscard]] std::string JsonString(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

[[nodiscard]] std::string JsonOf(const FileReport &report, bool last) {
    std::string text = "  {\"file\": " + JsonString(report.file) + ", ";
    if (report.failed) {
        text += "\"error\": {\"operation\": " + JsonString(report.failure.operation) +
                ", \"reason\": " + JsonString(report.failure.reason) +
                ", \"status\": " + std::to_string(report.failure.status) + "}}";
    } else {
        const IFFImageInfo &info = report.info;
        text += "\"width\": " + std::to_string(info.width) + ", \"height\": " + std::to_string(info.height) +
                ", \"colorType\": \"" + ColorTypeKey(info.colorType) +
                "\", \"bitsPerSample\": " + std::to_string(info.bitsPerSample) + ", \"compression\": \"" +
                (info.compression == IFF_COMPRESS_RLE ? "rle" : "none") +
                "\", \"bottomUp\": " + (info.bottomUp != 0 ? "true" : "false") + ", \"paletteEntries\": " +
                std::to_string(report.paletteEntries < 0 ? 0 : report.paletteEntries) + "}";
    }
    return text + (last ? "" : ",") + "\n";
}

}  // namespace

int RunInfo(const std::vector<std::string> &arguments) {
    bool help = false;
    bool json = false;
    bool recursive = false;
    std::string jobs;
    std::string pluginPath;
    std::vector<std::string> operands;
    const std::vector<Option> accepted = {
        {"--json", &json},
        {"--recursive", &recursive},
        {"-j", nullptr, &jobs},
        {"--jobs", nullptr, &jobs},
    };
    if (!ParseArguments("info", arguments, accepted, help, pluginPath, operands)) {
        return kExitUsage;
    }
    if (help) {
        std::fputs(kInfoHelp, stdout);
        return kExitOk;
    }
    if (operands.empty()) {
        std::fputs("tgaiff info: no file named (see tgaiff info --help)\n", stderr);
        return kExitUsage;
    }
    unsigned threads = 1;
    if (!ParseJobs("info", jobs, threads)) {
        return kExitUsage;
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    const BatchList list =
        ListBatchFiles(operands, recursive, [](FileFormat format) { return format == FileFormat::kTga; });
    for (const std::string &line : list.failures) {
        std::fputs(line.c_str(), stderr);
    }
    std::atomic<bool> failed{!list.failures.empty()};
    const size_t count = list.files.size();
    if (json) {
        std::printf("[\n");
    }
    OrderedOutput output(count);
    const std::atomic<bool> never{false};
    RunEach(
        count, threads,
        [&](size_t index) {
            FileReport report;
            report.file = list.files[index].input;
            report.failed = !Describe(plugin, report);
            if (report.failed) {
                failed = true;
            }
            std::string out = json ? JsonOf(report, index + 1 == count) : report.failed ? "" : TextOf(report);
            output.Deliver(index, std::move(out),
                           report.failed ? FailureLine(report.file, report.failure) : "");
        },
        never);
    if (json) {
        std::printf("]\n");
    }
    return failed ? kExitFailure : kExitOk;
}

}  // namespace tgaiff::tool
