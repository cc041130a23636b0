// tgaiff convert: TGA to PNG or Netpbm and back, through the plug-in.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "files/host_file.h"
#include "files/memory_file.h"
#include "files/output_file.h"
#include "files/standard_streams.h"
#include "formats/file_format.h"
#include "formats/image.h"
#include "formats/output_fit.h"
#include "formats/png_format.h"
#include "formats/pnm_format.h"
#include "formats/tga_reader.h"
#include "formats/tga_writer.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

// Adjacent literals join into one string, so the #if can add a paragraph at the end; the semicolon
// after #endif closes both forms.
constexpr const char *kConvertHelp =
    "usage: tgaiff convert [OPTION...] IN OUT\n"
    "\n"
    "Converts a TGA file to PNG, PPM, PGM or PAM, or one of those (or PNM) to\n"
    "TGA, every TGA file read or written through the plug-in. The name's\n"
    "ending says the format, unless --to names it. The output is written top\n"
    "row first and replaces OUT only once it is complete; a failed conversion\n"
    "leaves OUT as it was.\n"
    "\n"
    "IN may be - for standard input, taken whole into memory; its format is\n"
    "found from its first bytes (PNG and Netpbm signatures; anything else is\n"
    "read as TGA). OUT may be - for standard output, with --to.\n"
    "\n"
    "A TGA output is grey from grey input, colour-mapped from colour-mapped\n"
    "input (PNG palettes), RGB 24-bit otherwise. Palettes are kept where the\n"
    "output holds one (TGA, PNG); 16-bit TGA pixels become 5-bit samples\n"
    "(maximum value 31 in Netpbm files, an sBIT chunk in PNG).\n"
    "\n"
    "  --to FORMAT     the output's format: tga, png, ppm, pgm or pam; needed\n"
    "                  for standard output, and overrides OUT's ending\n"
    "  --rle           TGA output: run-length compressed, in the shortest packets\n"
    "  --standard-packets\n"
    "                  TGA output: run-length compressed, in the plug-in's\n"
    "                  standard packets\n"
    "  --rgb16         TGA output: 16-bit RGB pixels (5 bits a sample)\n"
    "  --gray          grey output, by luminance\n"
    "  --palette       colour-mapped output (TGA, PNG), when the image has at\n"
    "                  most 256 colours\n"
    "  --drop-alpha    leave an alpha channel out; without it, an image with\n"
    "                  alpha is refused where the output cannot hold alpha\n"
    "  --reduce-depth  scale 16-bit input samples to 8 bits; without it, they\n"
    "                  are refused\n"
    "  --partial       TGA input that ends early: write the lines it has, the\n"
    "                  rest zero (transparent where there is alpha), name the\n"
    "                  missing lines and exit with 3\n"
    "  --plugin PATH   the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                  default the one installed beside tgaiff\n"
    "\n"
    "Exits with 0 on success, 1 when the conversion fails, 2 on a usage\n"
    "mistake, 3 when --partial wrote the image of a cut file.\n"
#if !TGAIFF_TOOL_PNG
    "\n"
    "This tgaiff was built without libpng: it handles PNM and TGA only.\n"
#endif
    ;

// Hands back the exit status itself, so RunConvert can report a mistake and return in one
// statement.
[[nodiscard]] int UsageError(const std::string &message) {
    std::fprintf(stderr, "tgaiff convert: %s (see tgaiff convert --help)\n", message.c_str());
    return kExitUsage;
}

// The options that only some outputs understand, with the outputs they fit.
[[nodiscard]] bool OptionsFit(const ConvertOptions &options, FileFormat output, std::string &problem) {
    // Only the first mismatch is reported. `problem` must come in empty, because its being empty
    // at the end is the result. The last branch can take TGA output for granted, since --rgb16
    // with any other output has already been caught by the first.
    if (output != FileFormat::kTga && (options.runLength || options.standardPackets || options.rgb16)) {
        problem = std::string(options.runLength         ? "--rle"
                              : options.standardPackets ? "--standard-packets"
                                                        : "--rgb16") +
                  " applies to TGA output only";
    } else if (options.palette && output != FileFormat::kTga && output != FileFormat::kPng) {
        problem = "--palette applies to TGA and PNG output only";
    } else if (options.rgb16 && (options.gray || options.palette)) {
        problem =
            std::string("--rgb16 and ") + (options.gray ? "--gray" : "--palette") + " exclude each other";
    }
    return problem.empty();
}

// --standard-packets implies run-length packets, whether or not --rle is given too.
[[nodiscard]] TgaPackets PacketsOf(const ConvertOptions &options) {
    if (options.standardPackets) {
        return TgaPackets::kStandard;
    }
    return options.runLength ? TgaPackets::kCompact : TgaPackets::kNone;
}

// Where the input comes from: a named file, or standard input held in memory.
struct Input {
    std::string name;  // as messages name it
    bool standard = false;
    // Filled only for standard input. The readers work from this buffer through a stream or a
    // pointer, so the Input must outlive the reading.
    std::vector<uint8_t> bytes;
};

struct FileCloser {
    // The result can be ignored because these streams are only read, so closing them cannot lose
    // data.
    void operator()(std::FILE *file) const { (void)std::fclose(file); }
};

// Reads PNG and Netpbm input; TGA goes through ReadTgaImage instead. Without libpng, RunConvert
// has already turned PNG away, so only Netpbm formats arrive here.
[[nodiscard]] bool ReadStreamInput(const Input &input, const std::string &path, FileFormat format,
                                   const ConvertOptions &options, Image &image, Progress &progress,
                                   Failure &failure) {
    // Both sources become a stdio stream, so the readers need not know which one they have. The
    // unique_ptr closes it on every return path and does nothing for a null stream.
    std::unique_ptr<std::FILE, FileCloser> file(input.standard ? OpenMemoryStream(input.bytes)
                                                               : std::fopen(path.c_str(), "rb"));
    if (!file) {
        return Fail(failure, input.standard ? "holding standard input" : "opening for reading",
                    SystemReason(errno));
    }
#if TGAIFF_TOOL_PNG
    if (format == FileFormat::kPng) {
        return ReadPng(file.get(), options.reduceDepth, image, progress, failure);
    }
#else
    (void)format;
#endif
    return ReadPnm(file.get(), options.reduceDepth, image, progress, failure);
}

#if defined(_WIN32)
// The "b" keeps Windows from translating line ends inside binary image data.
std::FILE *OpenStream(int descriptor) {
    return _fdopen(descriptor, "wb");
}
// Passes on what the system already holds for the file. Bytes still in the stdio buffer are not
// covered, so fflush has to come first.
int SyncStream(std::FILE *file) {
    return _commit(_fileno(file));
}
#else
std::FILE *OpenStream(int descriptor) {
    return fdopen(descriptor, "wb");
}
int SyncStream(std::FILE *file) {
    return fsync(fileno(file));
}
#endif

// PNG and Netpbm outputs go through a stdio stream.
[[nodiscard]] bool WriteToStream(const Image &image, FileFormat format, std::FILE *file, Progress &progress,
                                 Failure &failure) {
#if TGAIFF_TOOL_PNG
    if (format == FileFormat::kPng) {
        return WritePng(image, file, progress, failure);
    }
#endif
    // Whatever is neither PGM nor PPM is written as PAM. RunConvert refuses an output name ending
    // in .pnm, which would not say which kind to write.
    const PnmKind kind = format == FileFormat::kPgm   ? PnmKind::kPgm
                         : format == FileFormat::kPpm ? PnmKind::kPpm
                                                      : PnmKind::kPam;
    return WritePnm(image, kind, file, progress, failure);
}

// A PNG or Netpbm output into the temporary file, synced before it replaces anything.
[[nodiscard]] bool WriteStreamOutput(const Image &image, FileFormat format, OutputFile &output,
                                     Progress &progress, Failure &failure) {
    std::FILE *file = OpenStream(output.descriptor());
    // On this path the stream never took the descriptor over, so it still belongs to `output`.
    if (file == nullptr) {
        return Fail(failure, "writing the output", SystemReason(errno));
    }
    // From here on fclose closes the descriptor, so `output` must not close it a second time.
    output.Closed();
    const bool written = WriteToStream(image, format, file, progress, failure);
    // Buffered bytes can fail to arrive: every step of the ending counts.
    const bool flushed = std::fflush(file) == 0 && SyncStream(file) == 0;
    // Saved at once, because fclose may overwrite errno. If the flush and the sync went well and
    // only the close failed, the current errno is the right one; otherwise this copy is.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    // When the writing itself failed, `failure` already holds the first cause, which a later flush
    // or close error must not replace. The stream has been closed by now in either case.
    if (written && !(flushed && closed)) {
        return Fail(failure, "finishing the output", SystemReason(flushed ? errno : flushError));
    }
    return written;
}

// Writes into a temporary file next to which nothing changes until Commit. Both branches fill the
// same OutputFile and differ in who closes its descriptor: the plug-in for TGA, fclose for the
// other formats.
[[nodiscard]] bool WriteFileOutput(const Plugin &plugin, const Image &image, FileFormat format,
                                   const ConvertOptions &options, const std::string &path, Progress &progress,
                                   Failure &failure) {
    OutputFile output;
    if (!output.Create(path, failure)) {
        return false;
    }
    bool written = false;
    if (format == FileFormat::kTga) {
        // `file` has to stay alive through the whole write, as the plug-in calls back through its
        // procs, and `handedOver` is read from it afterwards.
        HostFile file = HostFileForWriting(output.descriptor());
        written = WriteTgaImage(plugin, image, PacketsOf(options), &file.procs, progress, failure);
        // Once the open callback has run, the plug-in closes the descriptor, also when the open fails.
        if (file.handedOver) {
            output.Closed();
        }
    } else {
        written = WriteStreamOutput(image, format, output, progress, failure);
    }
    // Commit runs only after a complete write, so a failure on the way never puts a half-written
    // image in the place of OUT.
    return written && output.Commit(failure);
}

// Standard output cannot be repositioned, so a TGA file is made in memory first.
[[nodiscard]] bool WriteStandardOutputImage(const Plugin &plugin, const Image &image, FileFormat format,
                                            const ConvertOptions &options, Progress &progress,
                                            Failure &failure) {
    if (format != FileFormat::kTga) {
        // stdout is flushed here because buffered bytes can still fail to arrive, and after the
        // return nobody would notice. The expression relies on Fail returning false.
        return WriteToStream(image, format, stdout, progress, failure) &&
               (std::fflush(stdout) == 0 || Fail(failure, "writing standard output", SystemReason(errno)));
    }
    // The bytes go out only once the whole image is made, so a failed TGA conversion sends nothing
    // to standard output.
    std::vector<uint8_t> bytes;
    MemoryFile file = MemoryFileForWriting(bytes);
    return WriteTgaImage(plugin, image, PacketsOf(options), &file.procs, progress, failure) &&
           WriteStandardOutput(bytes, failure);
}

// "lines 124 to 200 of 200 (rows 1 to 77 from the top)": the lines a cut file lacks.
[[nodiscard]] std::string MissingLinesWords(const Image &image, const MissingLines &missing) {
    // The missing lines are the last ones in file order. With height 200 and 77 missing, the first
    // is 200 - 77 + 1 = 124.
    const int32_t first = image.height - missing.count + 1;
    // File order and picture order differ. In a bottom-up file the last lines are the top rows, so
    // 77 missing lines are rows 1 to 77; in a top-down file they are rows 124 to 200.
    const int32_t topRow = missing.bottomUp ? 1 : first;
    const int32_t bottomRow = missing.bottomUp ? missing.count : image.height;
    return "lines " + std::to_string(first) + " to " + std::to_string(image.height) + " of " +
           std::to_string(image.height) + " are missing and written as zero (rows " + std::to_string(topRow) +
           " to " + std::to_string(bottomRow) + " from the top)";
}

[[nodiscard]] bool IsPng(FileFormat format) {
    return format == FileFormat::kPng;
}

}  // namespace

// Works in phases: settle the options and formats, load the plug-in, read the input into an Image,
// fit that image to the output, write it. Mistakes visible on the command line are reported before
// anything is loaded or opened. Those that depend on what standard input holds can only be found
// after reading it, so the same rules appear a second time further down.
int RunConvert(const std::vector<std::string> &arguments) {
    bool help = false;
    bool partial = false;
    ConvertOptions options;
    std::string pluginPath;
    std::string to;
    std::vector<std::string> operands;
    const std::vector<Option> accepted = {
        {"--rle", &options.runLength},
        {"--standard-packets", &options.standardPackets},
        {"--rgb16", &options.rgb16},
        {"--gray", &options.gray},
        {"--palette", &options.palette},
        {"--drop-alpha", &options.dropAlpha},
        {"--reduce-depth", &options.reduceDepth},
        {"--partial", &partial},
        {"--to", nullptr, &to},
    };
    if (!ParseArguments("convert", arguments, accepted, help, pluginPath, operands)) {
        return kExitUsage;
    }
    if (help) {
        std::fputs(kConvertHelp, stdout);
        return kExitOk;
    }
    if (operands.size() != 2) {
        return UsageError(operands.size() < 2 ? "IN and OUT are needed" : "only IN and OUT are taken");
    }
    const std::string &in = operands[0];
    const std::string &out = operands[1];
    const bool standardIn = IsStandardStream(in.c_str());
    const bool standardOut = IsStandardStream(out.c_str());
    // For standard input this is a placeholder until the bytes have been read, which is why the
    // checks on `inFormat` before that point are guarded by !standardIn.
    FileFormat inFormat = FileFormat::kTga;
    FileFormat outFormat{};
    // --to speaks for the output only, so a named input has to show its format by its ending.
    if (!standardIn && !FormatFromName(in, inFormat)) {
        return UsageError("cannot tell the format of '" + in +
                          "' from its name: use .tga, .png, .ppm, .pgm, .pam or .pnm");
    }
    // --to wins over the ending of OUT, which then is not looked at. Standard output has no
    // ending, so it cannot do without the option.
    if (!to.empty()) {
        if (!FormatFromWord(to, outFormat)) {
            return UsageError("--to takes tga, png, ppm, pgm or pam, not '" + to + "'");
        }
    } else if (standardOut) {
        return UsageError("standard output needs --to FORMAT");
    } else if (!FormatFromName(out, outFormat) || outFormat == FileFormat::kPnm) {
        return UsageError("cannot tell the format of '" + out +
                          "' from its name: use .tga, .png, .ppm, .pgm or .pam, or --to");
    }
    // TGA on both sides passes, for example to recompress a file or change its pixel format.
    if (!standardIn && inFormat != FileFormat::kTga && outFormat != FileFormat::kTga) {
        return UsageError("one side must be TGA: tgaiff converts to and from TGA");
    }
    if (!standardIn && partial && inFormat != FileFormat::kTga) {
        return UsageError("--partial applies to TGA input only");
    }
    std::string problem;
    if (!OptionsFit(options, outFormat, problem)) {
        return UsageError(problem);
    }
    // TGAIFF_TOOL_PNG is used as a value here, so it must be defined as 0 or 1 in every build. The
    // command itself is well formed, hence the failure status and not the usage one.
    if (!TGAIFF_TOOL_PNG && (IsPng(outFormat) || (!standardIn && IsPng(inFormat)))) {
        std::fputs("tgaiff convert: this tgaiff was built without libpng: it handles PNM and TGA only\n",
                   stderr);
        return kExitFailure;
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }

    Input input;
    input.standard = standardIn;
    input.name = standardIn ? "standard input" : in;
    Failure failure;
    if (standardIn) {
        // Must come before the first read, as text mode would alter the image bytes on Windows.
        UseBinaryStandardStreams();
        // An empty input is made a failure inside the condition: Fail records the reason and
        // returns false, so its negation leads into the same error path as a failed read.
        if (!ReadStandardInput(input.bytes, failure) ||
            (input.bytes.empty() && !Fail(failure, "it is empty", ""))) {
            PrintFailure(input.name, failure);
            return kExitFailure;
        }
        // The formats are known only now. Data without a known signature counts as TGA, so there
        // is no case for an unknown format.
        inFormat = FormatFromBytes(input.bytes);
        if (inFormat != FileFormat::kTga && outFormat != FileFormat::kTga) {
            return UsageError("one side must be TGA: standard input holds " +
                              std::string(FormatName(inFormat)) + ", so the output must be TGA");
        }
        if (partial && inFormat != FileFormat::kTga) {
            return UsageError("--partial applies to TGA input only");
        }
        if (!TGAIFF_TOOL_PNG && IsPng(inFormat)) {
            std::fputs(
                "tgaiff convert: standard input holds PNG, but this tgaiff was built without libpng: it "
                "handles PNM and TGA only\n",
                stderr);
            return kExitFailure;
        }
    }
    // Switched before any output is written. With "-" on both sides this is the second call.
    if (standardOut) {
        UseBinaryStandardStreams();
    }

    Image image;
    MissingLines missing;
    // The readers learn the number of lines once the input is open.
    Progress reading("reading " + input.name, 0);
    bool read = false;
    if (inFormat == FileFormat::kTga) {
        // The byte pointer is null for a named file. Both pointers refer to variables of this
        // function, which outlive the read.
        const TgaInput source{in.c_str(), standardIn ? &input.bytes : nullptr};
        read = ReadTgaImage(plugin, source, partial, image, missing, reading, failure);
    } else {
        read = ReadStreamInput(input, in, inFormat, options, image, reading, failure);
    }
    if (!read) {
        PrintFailure(input.name, failure);
        return kExitFailure;
    }
    // With --partial a cut file counts as read, and `failure` says why its lines stopped. It is
    // printed here, before the later steps use the same record for their own failures, and the
    // conversion goes on.
    if (missing.count != 0) {
        PrintFailure(input.name, failure);
    }
    // Comes before any output is created, so an image the output cannot hold leaves OUT untouched.
    // The message names the input, because the refusal is about its content.
    if (!FitForOutput(image, outFormat, options, failure)) {
        PrintFailure(input.name, failure);
        return kExitFailure;
    }
    const std::string outName = standardOut ? "standard output" : out;
    Progress writing("writing " + outName, static_cast<uint64_t>(image.height));
    const bool written = standardOut
                             ? WriteStandardOutputImage(plugin, image, outFormat, options, writing, failure)
                             : WriteFileOutput(plugin, image, outFormat, options, out, writing, failure);
    if (!written) {
        PrintFailure(outName, failure);
        return kExitFailure;
    }
    // Reached only when the output is complete. A cut file whose output cannot be written
    // therefore exits with 1, not 3.
    if (missing.count != 0) {
        std::fprintf(stderr, "tgaiff: %s: partial image: %s\n", outName.c_str(),
                     MissingLinesWords(image, missing).c_str());
        return kExitPartial;
    }
    return kExitOk;
}

}  // namespace tgaiff::tool
