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
#include "files/host_file.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

constexpr const char *kInfoHelp =
    "usage: tgaiff info [--json] [--recursive] [-j N] [--plugin PATH] FILE...\n"
    "\n"
    "Prints what the plug-in reports about each TGA file: size, colour type,\n"
    "bits per sample, compression and the order of the stored rows; then what\n"
    "the header says besides: the colour map's length, entry size and first\n"
    "entry, the origin (the corner the first stored pixel is), the number of\n"
    "attribute (alpha) bits, the image ID field (printable ASCII as it is,\n"
    "other bytes as \\xNN) and, where the file has a TGA 2.0 extension area,\n"
    "its attributes type (what the alpha bits hold). A file whose first line\n"
    "cannot be read (a header and nothing after it) is reported as failing.\n"
    "\n"
    "  --json         one JSON array for scripts, an object per file; a file\n"
    "                 that cannot be read has an \"error\" object instead.\n"
    "                 \"imageId\" holds each byte as the character of that\n"
    "                 code (\\u00NN past ASCII); \"colorMap\" and\n"
    "                 \"attributesType\" are null where the file has none.\n"
    "                 Names are kept where they are UTF-8; each byte that\n"
    "                 is not becomes \\udcNN (as Python's os.fsdecode)\n"
    "  --recursive    a FILE that is a folder gives the .tga files below it\n"
    "  -j N           read N files at once (default: the processors tgaiff may\n"
    "                 use); the output keeps the order of the files\n"
    "  --plugin PATH  the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                 default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when a file cannot be read, 2 on a usage mistake.\n";

// What the header and the fields around it say, beyond the description.
struct FileFields {
    bool known = false;  // false: the plug-in is older than the requests for them
    uint8_t header[kTgaHeaderBytes] = {};
    std::string imageId;
    bool hasExtension = false;
    uint8_t attributesType = 0;  // the extension area's, when it has one
};

struct FileReport {
    std::string file;
    IFFImageInfo info{};
    int32_t paletteEntries = -1;  // -1: not colour-mapped; 0: colour-mapped without a colour map
    FileFields fields;
    bool failed = false;
    Failure failure;
};

// Header fields by their offsets; multi-byte ones are little-endian.
constexpr size_t kColorMapTypeAt = 1;
constexpr size_t kImageTypeAt = 2;
constexpr size_t kMapFirstEntryAt = 3;
constexpr size_t kMapLengthAt = 5;
constexpr size_t kMapEntrySizeAt = 7;
constexpr size_t kPixelDepthAt = 16;
constexpr size_t kDescriptorAt = 17;
// The extension area's last byte says what the attribute (alpha) bits hold.
constexpr size_t kAttributesTypeAt = 494;

[[nodiscard]] uint32_t HeaderWord(const FileFields &fields, size_t at) {
    return fields.header[at] | static_cast<uint32_t>(fields.header[at + 1]) << 8;
}

[[nodiscard]] bool HasColorMap(const FileFields &fields) {
    return fields.header[kColorMapTypeAt] != 0;
}

// Grey pixels of 16 bits, grey and alpha, which the plug-in delivers as RGBA.
[[nodiscard]] bool IsGreyWithAlpha(const FileFields &fields) {
    return fields.known && (fields.header[kImageTypeAt] & 7u) == 3 && fields.header[kPixelDepthAt] == 16;
}

[[nodiscard]] uint32_t AttributeBits(const FileFields &fields) {
    return fields.header[kDescriptorAt] & 0x0Fu;
}

// The corner of the image that the file's first pixel is: descriptor bits 4 (right) and 5 (top).
[[nodiscard]] const char *OriginWords(const FileFields &fields) {
    static constexpr const char *kCorners[] = {"bottom-left", "bottom-right", "top-left", "top-right"};
    return kCorners[(fields.header[kDescriptorAt] >> 4) & 3u];
}

[[nodiscard]] const char *AttributesTypeWords(uint8_t type) {
    switch (type) {
        case 0:
            return "no alpha";
        case 1:
            return "undefined, may be ignored";
        case 2:
            return "undefined, to be kept";
        case 3:
            return "alpha";
        case 4:
            return "premultiplied alpha";
        default:
            return "reserved";
    }
}

// The fields through the plug-in; a plug-in that does not know the header
// request leaves them unknown, and info says what it knows.
[[nodiscard]] bool ReadFields(TgaSource &source, FileFields &fields, Failure &failure) {
    const int32_t status = source.ReadHeader(fields.header);
    if (status == IFF_ERR_UNSUPPORTED) {
        return true;
    }
    if (status != IFF_OK) {
        return FailWithStatus(failure, "asking for the header", status);
    }
    fields.known = true;
    const int32_t idStatus = source.ReadImageId(fields.imageId);
    // A field that the end of the file cuts short (a short read, no file call
    // failing) leaves no pixels either: the first line then fails in the
    // words check and convert use.
    const int error = TakeFileError();
    if (idStatus != IFF_OK && (idStatus != IFF_ERR_READ || error != 0)) {
        return FailWithStatusAndError(failure, "reading the image ID field", idStatus, error);
    }
    uint8_t area[kExtensionBytes];
    const int32_t areaStatus = source.ReadExtension(area, fields.hasExtension);
    if (areaStatus != IFF_OK) {
        return FailWithControlStatus(failure, "reading the extension area", areaStatus);
    }
    fields.attributesType = fields.hasExtension ? area[kAttributesTypeAt] : 0;
    return true;
}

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

[[nodiscard]] bool Describe(const Plugin &plugin, FileReport &report) {
    std::vector<uint8_t> held;
    TgaSource source(plugin);
    if (!source.OpenOperand(report.file, held, report.failure)) {
        return false;
    }
    report.info = source.info();
    if (!ReadFields(source, report.fields, report.failure)) {
        return false;
    }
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

// Printable ASCII as it is, but for the quote and the backslash; every other byte as \xNN.
[[nodiscard]] std::string QuotedBytes(const std::string &bytes) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

[[nodiscard]] std::string FieldsText(const FileReport &report) {
    const FileFields &fields = report.fields;
    std::string text;
    if (HasColorMap(fields)) {
        text += ", colour map of " + std::to_string(HeaderWord(fields, kMapLengthAt)) + " entries of " +
                std::to_string(fields.header[kMapEntrySizeAt]) + " bits from entry " +
                std::to_string(HeaderWord(fields, kMapFirstEntryAt));
    } else if (report.paletteEntries == 0) {
        text += ", no colour map";
    }
    const uint32_t bits = AttributeBits(fields);
    text += std::string(", origin ") + OriginWords(fields) + ", " + std::to_string(bits) +
            (bits == 1 ? " attribute bit" : " attribute bits");
    if (!fields.imageId.empty()) {
        text += ", ID " + QuotedBytes(fields.imageId);
    }
    if (fields.hasExtension) {
        text += ", extension area with attributes type " + std::to_string(fields.attributesType) + " (" +
                AttributesTypeWords(fields.attributesType) + ")";
    }
    return text;
}

[[nodiscard]] std::string TextOf(const FileReport &report) {
    const IFFImageInfo &info = report.info;
    std::string text = report.file + ": " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                       ", " +
                       (IsGreyWithAlpha(report.fields) ? "grey with alpha, read as RGB with alpha"
                                                       : ColorTypeWords(info.colorType)) +
                       ", " + std::to_string(info.bitsPerSample) + " bits per sample, " +
                       (info.compression == IFF_COMPRESS_RLE ? "run-length compressed" : "uncompressed") +
                       ", stored " + (info.bottomUp != 0 ? "bottom" : "top") + " row first";
    if (report.fields.known) {
        text += FieldsText(report);
    } else if (report.paletteEntries > 0) {
        text += ", palette of " + std::to_string(report.paletteEntries) + " entries";
    } else if (report.paletteEntries == 0) {
        text += ", no colour map";
    }
    return text + "\n";
}

// One UTF-16 code unit as a JSON escape, \uNNNN.
void AppendJsonEscape(std::string &quoted, unsigned code) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    quoted += escape;
}

// A byte below 0x80 in a JSON string: itself, the quote and the backslash
// escaped, control codes as \u00NN.
void AppendJsonAscii(std::string &quoted, unsigned char byte) {
    if (byte == '"' || byte == '\\') {
        quoted += '\\';
        quoted += static_cast<char>(byte);
    } else if (byte < 0x20) {
        AppendJsonEscape(quoted, byte);
    } else {
        quoted += static_cast<char>(byte);
    }
}

// Each byte from 0x20 to 0x7E as itself (the quote and the backslash escaped),
// and every other as \u00NN: any ID field, as a string that every JSON reader
// takes, whose characters are its bytes.
[[nodiscard]] std::string JsonBytes(const std::string &bytes) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x7E) {
            AppendJsonEscape(quoted, byte);
        } else {
            AppendJsonAscii(quoted, byte);
        }
    }
    return quoted + "\"";
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`,
// 0 when the bytes there are not one: no overlong forms, no surrogates,
// nothing above U+10FFFF.
[[nodiscard]] size_t Utf8SequenceAt(const std::string &text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if (byte < (next == 1 ? low : 0x80) || byte > (next == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// A name as the system gave it: UTF-8 where it is, and each byte of what is
// not as the lone surrogate U+DC00 + byte, the escape Python's os.fsdecode
// uses, so the JSON is always valid UTF-8 and os.fsencode gives the bytes back.
[[nodiscard]] std::string JsonString(const std::string &text) {
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            AppendJsonAscii(quoted, byte);
            ++at;
            continue;
        }
        const size_t length = Utf8SequenceAt(text, at);
        if (length != 0) {
            quoted.append(text, at, length);
            at += length;
            continue;
        }
        AppendJsonEscape(quoted, 0xDC00u + byte);
        ++at;
    }
    return quoted + "\"";
}

[[nodiscard]] std::string FieldsJson(const FileFields &fields) {
    std::string text = std::string(", \"origin\": \"") + OriginWords(fields) +
                       "\", \"attributeBits\": " + std::to_string(AttributeBits(fields)) + ", \"colorMap\": ";
    if (HasColorMap(fields)) {
        text += "{\"firstEntry\": " + std::to_string(HeaderWord(fields, kMapFirstEntryAt)) +
                ", \"length\": " + std::to_string(HeaderWord(fields, kMapLengthAt)) +
                ", \"entrySize\": " + std::to_string(fields.header[kMapEntrySizeAt]) + "}";
    } else {
        text += "null";
    }
    text += ", \"imageId\": " + JsonBytes(fields.imageId) +
            ", \"attributesType\": " + (fields.hasExtension ? std::to_string(fields.attributesType) : "null");
    return text;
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
                std::to_string(report.paletteEntries < 0 ? 0 : report.paletteEntries) +
                (report.fields.known ? FieldsJson(report.fields) : "") + "}";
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
    std::atomic<bool> fieldsUnknown{false};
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
            } else if (!report.fields.known) {
                fieldsUnknown = true;
            }
            std::string out = json ? JsonOf(report, index + 1 == count) : report.failed ? "" : TextOf(report);
            output.Deliver(index, std::move(out),
                           report.failed ? FailureLine(report.file, report.failure) : "");
        },
        never);
    if (json) {
        std::printf("]\n");
    }
    if (fieldsUnknown) {
        std::fprintf(stderr,
                     "tgaiff: the plug-in '%s' is older than this tgaiff: the origin, colour map, attribute "
                     "bits, ID field and extension area are left out\n",
                     plugin.path.c_str());
    }
    return failed ? kExitFailure : kExitOk;
}

}  // namespace tgaiff::tool
