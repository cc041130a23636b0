// tgaiff info: what the plug-in reports about each file.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

constexpr const char *kInfoHelp =
    "usage: tgaiff info [--json] [--plugin PATH] FILE...\n"
    "\n"
    "Prints what the plug-in reports about each TGA file: size, colour type,\n"
    "bits per sample, compression, the order of the stored rows and, for\n"
    "colour-mapped images, the palette size.\n"
    "\n"
    "  --json         one JSON array for scripts, an object per file; a file\n"
    "                 that cannot be read has an \"error\" object instead\n"
    "  --plugin PATH  the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                 default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when a file cannot be read, 2 on a usage mistake.\n";

// Carries one file from Describe to the printers. When `failed` is set, only `file` and `failure`
// are to be used, since `info` may be empty or left from a step that went well before the failing
// one.
struct FileReport {
    std::string file;
    IFFImageInfo info{};
    int32_t paletteEntries = -1;  // -1: not colour-mapped; 0: colour-mapped without a colour map
    bool failed = false;
    Failure failure;
};

// Wording for people; ColorTypeKey gives the names that scripts see. A new colour type needs an
// entry in both.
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

// These strings are values in the JSON output, so changing one breaks scripts that compare against
// it.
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

// Fills `report` step by step and returns false at the first failure. As in the check command,
// `held` is declared before `source` so that it outlives it.
[[nodiscard]] bool Describe(const Plugin &plugin, FileReport &report) {
    std::vector<uint8_t> held;
    TgaSource source(plugin);
    if (!source.OpenOperand(report.file, held, report.failure)) {
        return false;
    }
    report.info = source.info();
    if (report.info.colorType == IFF_COLOR_PALETTE) {
        const int32_t bytes = source.QueryPaletteBytes();
        // The query returns either a size or a negated status, so changing the sign gives the
        // status back.
        if (bytes < 0) {
            return FailWithStatus(report.failure, "asking for the palette size", -bytes);
        }
        // The size says what the plug-in delivers; a file without a colour map has none to deliver.
        uint8_t palette[kPaletteBytes];
        const int32_t status = source.ReadPalette(palette);
        // IFF_ERR_UNSUPPORTED is taken as the answer that there is no colour map, not as a
        // failure; it leads to 0 entries below.
        if (status != IFF_OK && status != IFF_ERR_UNSUPPORTED) {
            return FailWithStatus(report.failure, "reading the colour map", status);
        }
        // An entry is three bytes, so 768 bytes make 256 entries.
        report.paletteEntries = status == IFF_OK ? bytes / 3 : 0;
    }
    // A failing close marks the whole file as failed, although the description is complete by
    // then.
    return source.Close(report.failure);
}

void PrintText(const FileReport &report) {
    const IFFImageInfo &info = report.info;
    std::printf("%s: %d x %d, %s, %d bits per sample, %s, stored %s row first", report.file.c_str(),
                info.width, info.height, ColorTypeWords(info.colorType), info.bitsPerSample,
                info.compression == IFF_COMPRESS_RLE ? "run-length compressed" : "uncompressed",
                info.bottomUp != 0 ? "bottom" : "top");
    // Three cases: a positive count is printed, 0 says that the map is absent, and -1 adds nothing
    // because the image is not colour-mapped.
    if (report.paletteEntries > 0) {
        std::printf(", palette of %d entries", report.paletteEntries);
    } else if (report.paletteEntries == 0) {
        std::printf(", no colour map");
    }
    std::printf("\n");
}

[[nodiscard]] std::string JsonString(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // char may be signed, and bytes from 0x80 up would then be negative and pass for control
        // characters below. As unsigned values they are copied unchanged, which keeps UTF-8 names
        // readable.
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

// Prints one object of the array. Each branch closes the brace opened here, which is why the error
// branch ends in two. JSON allows no comma after the last element, so the caller has to say which
// one that is.
void PrintJson(const FileReport &report, bool last) {
    std::printf("  {\"file\": %s, ", JsonString(report.file).c_str());
    if (report.failed) {
        std::printf("\"error\": {\"operation\": %s, \"reason\": %s, \"status\": %d}}",
                    JsonString(report.failure.operation).c_str(), JsonString(report.failure.reason).c_str(),
                    report.failure.status);
    } else {
        const IFFImageInfo &info = report.info;
        // The -1 of images without a palette is written as 0, so a reader needs colorType to tell
        // them from a colour-mapped image without a map.
        std::printf(
            "\"width\": %d, \"height\": %d, \"colorType\": \"%s\", \"bitsPerSample\": %d, "
            "\"compression\": \"%s\", \"bottomUp\": %s, \"paletteEntries\": %d}",
            info.width, info.height, ColorTypeKey(info.colorType), info.bitsPerSample,
            info.compression == IFF_COMPRESS_RLE ? "rle" : "none", info.bottomUp != 0 ? "true" : "false",
            report.paletteEntries < 0 ? 0 : report.paletteEntries);
    }
    std::printf("%s\n", last ? "" : ",");
}

}  // namespace

int RunInfo(const std::vector<std::string> &arguments) {
    bool help = false;
    bool json = false;
    std::string pluginPath;
    std::vector<std::string> files;
    if (!ParseArguments("info", arguments, {Option{"--json", &json}}, help, pluginPath, files)) {
        return kExitUsage;
    }
    if (help) {
        std::fputs(kInfoHelp, stdout);
        return kExitOk;
    }
    if (files.empty()) {
        std::fputs("tgaiff info: no file named (see tgaiff info --help)\n", stderr);
        return kExitUsage;
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    int exitStatus = kExitOk;
    // The array is opened only after the plug-in has loaded, so the earlier exits leave no
    // unfinished JSON behind.
    if (json) {
        std::printf("[\n");
    }
    for (size_t at = 0; at < files.size(); ++at) {
        // A new report for each file, so the palette count goes back to -1 and no failure carries
        // over.
        FileReport report;
        report.file = files[at];
        report.failed = !Describe(plugin, report);
        // One bad file sets the exit status but does not stop the loop. With --json it is reported
        // through PrintFailure and as an object in the array.
        if (report.failed) {
            PrintFailure(report.file, report.failure);
            exitStatus = kExitFailure;
        }
        if (json) {
            // Every file prints exactly one object, failed or not, so the index alone decides
            // where the commas go.
            PrintJson(report, at + 1 == files.size());
        } else if (!report.failed) {
            PrintText(report);
        }
    }
    if (json) {
        std::printf("]\n");
    }
    return exitStatus;
}

}  // namespace tgaiff::tool
