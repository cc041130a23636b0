// tgaiff convert: TGA to PNG or Netpbm and back, through the plug-in.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/batch_convert.h"
#include "commands/command_line.h"
#include "commands/convert_file.h"
#include "files/standard_streams.h"
#include "formats/file_format.h"
#include "formats/output_fit.h"
#include "formats/tga_writer.h"

namespace tgaiff::tool {

namespace {

// One literal joined from adjacent pieces: without PNG support the preprocessor adds a last
// paragraph, and the lone semicolon after #endif ends the declaration in both builds. The option
// names, the exit statuses and the refusals described here are spelled out again in the code
// below, so a change to one needs the other.
constexpr const char *kConvertHelp =
    "usage: tgaiff convert [OPTION...] IN OUT\n"
    "       tgaiff convert [OPTION...] IN... --out-dir DIR --to FORMAT\n"
    "\n"
    "Converts a TGA file to PNG, PPM, PGM or PAM, or one of those (or PNM) to\n"
    "TGA, every TGA file read or written through the plug-in. The name's\n"
    "ending says the format, unless --to names it. The output is written top\n"
    "row first (a TGA one bottom row first with --bottom-up) and replaces OUT\n"
    "only once it is complete; a failed conversion leaves OUT as it was. An\n"
    "existing OUT keeps its permission bits; one you may not write is refused\n"
    "unless --force; a symbolic link as OUT writes the file it points to.\n"
    "\n"
    "IN may be - for standard input, taken whole into memory; its format is\n"
    "found from its first bytes (PNG and Netpbm signatures; anything else is\n"
    "read as TGA), as is that of a file named .tga. OUT may be - for standard\n"
    "output, with --to.\n"
    "\n"
    "A TGA output is grey from grey input, colour-mapped from colour-mapped\n"
    "input (PNG palettes), its colour map as long as the palette, RGB 24-bit\n"
    "otherwise; a colour image with alpha becomes a 32-bit RGBA TGA file, a\n"
    "grey one with alpha a 16-bit grey and alpha one. Palettes are kept\n"
    "where the output holds one (TGA, PNG); 16-bit TGA pixels become 5-bit\n"
    "samples (maximum value 31 in Netpbm files, an sBIT chunk in PNG).\n"
    "\n"
    "With --out-dir, every IN is converted into DIR, named after it with the\n"
    "ending of FORMAT (a/b.png becomes DIR/b.tga); two inputs that would give\n"
    "one output are refused before anything is written. A failed file does not\n"
    "stop the others; one line ends the batch: \"converted 998 of 1000 files,\n"
    "2 failed, 3 skipped\". Ctrl-C removes the unfinished outputs.\n"
    "\n"
    "  --to FORMAT     the output's format: tga, png, ppm, pgm or pam; needed\n"
    "                  for standard output and with --out-dir, and overrides\n"
    "                  OUT's ending\n"
    "  --rle           TGA output: run-length compressed, in the shortest packets\n"
    "  --standard-packets\n"
    "                  TGA output: run-length compressed, in the plug-in's\n"
    "                  standard packets\n"
    "  --rgb16         TGA output: 16-bit RGB pixels (5 bits a sample)\n"
    "  --bottom-up     TGA output: the bottom row stored first (origin at the\n"
    "                  bottom left, as many programs write TGA files)\n"
    "  --id TEXT       TGA output: TEXT as the image ID field, at most 255 bytes\n"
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
    "  --force         replace an output you may not write, keeping its\n"
    "                  permission bits\n"
    "  --plugin PATH   the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                  default the one installed beside tgaiff\n"
    "\n"
    "With --out-dir:\n"
    "  --out-dir DIR   the folder the outputs go to (made when missing)\n"
    "  --recursive     an IN that is a folder gives every file below it of a\n"
    "                  format to convert, at the same place below DIR; other\n"
    "                  files are skipped and counted. DIR itself, when it\n"
    "                  lies below such a folder, is left out: its files are\n"
    "                  skipped and counted, and one line names it\n"
    "  -j N            convert N files at once (default: the processors tgaiff\n"
    "                  may use); the outputs are the same whatever N is\n"
    "  --quiet         no progress line (shown on a terminal only)\n"
    "  --fail-fast     stop at the first failure\n"
    "\n"
    "Exits with 0 on success, 1 when a conversion fails, 2 on a usage\n"
    "mistake, 3 when --partial wrote the image of a cut file (and no file\n"
    "failed), 130 on Ctrl-C.\n"
#if !TGAIFF_TOOL_PNG
    "\n"
    "This tgaiff was built without libpng: it handles PNM and TGA only.\n"
#endif
    ;

// Returns the exit status itself, so a check in the functions below can print its message and
// leave in one statement.
[[nodiscard]] int UsageError(const std::string &message) {
    std::fprintf(stderr, "tgaiff convert: %s (see tgaiff convert --help)\n", message.c_str());
    return kExitUsage;
}

// The options that only some outputs understand, with the outputs they fit.
[[nodiscard]] bool OptionsFit(const ConvertOptions &options, FileFormat output, std::string &problem) {
    // The verdict is read from `problem` at the end, so the caller must pass it in empty. The
    // checks form one else-if chain, and only the first mistake found is reported.
    if (output != FileFormat::kTga && (options.runLength || options.standardPackets || options.rgb16 ||
                                       options.bottomUp || !options.imageId.empty())) {
        // With several such options the first in this order is named: --bottom-up and --id for a
        // PNG output report --bottom-up. The last arm needs no test, since the condition above
        // leaves only a non-empty image ID.
        problem = std::string(options.runLength         ? "--rle"
                              : options.standardPackets ? "--standard-packets"
                              : options.rgb16           ? "--rgb16"
                              : options.bottomUp        ? "--bottom-up"
                                                        : "--id") +
                  " applies to TGA output only";
    } else if (options.imageId.size() > kMostImageIdBytes) {
        // Reached only for a TGA output, because a non-empty ID for any other format was caught
        // above. The size counts bytes, not characters, so text with multi-byte characters reaches
        // the limit sooner.
        problem = "--id takes at most " + std::to_string(kMostImageIdBytes) + " bytes, not " +
                  std::to_string(options.imageId.size());
    } else if (options.palette && output != FileFormat::kTga && output != FileFormat::kPng) {
        problem = "--palette applies to TGA and PNG output only";
    } else if (options.rgb16 && (options.gray || options.palette)) {
        // When both --gray and --palette accompany --rgb16, --gray is the one named. --gray
        // together with --palette, without --rgb16, passes this function.
        problem =
            std::string("--rgb16 and ") + (options.gray ? "--gray" : "--palette") + " exclude each other";
    }
    return problem.empty();
}

[[nodiscard]] bool IsPng(FileFormat format) {
    return format == FileFormat::kPng;
}

// convert IN... --out-dir DIR --to FORMAT: what every file shares is checked
// here, what each file is when the batch finds it.
[[nodiscard]] int RunBatchForm(const std::vector<std::string> &operands, const std::string &to,
                               const std::string &jobs, const ConvertOptions &options, bool partial,
                               bool force, const std::string &pluginPath, BatchSettings &batch) {
    // Output names are made from the format's ending here, so unlike the one-file form there is no
    // OUT name to fall back on.
    if (to.empty()) {
        return UsageError("--out-dir needs --to FORMAT, the format of the outputs");
    }
    // The format goes straight into the batch's request, where the checks below and the batch
    // itself read it.
    if (!FormatFromWord(to, batch.request.outFormat)) {
        return UsageError("--to takes tga, png, ppm, pgm or pam, not '" + to + "'");
    }
    if (operands.empty()) {
        return UsageError("no input named");
    }
    std::string problem;
    if (!OptionsFit(options, batch.request.outFormat, problem)) {
        return UsageError(problem);
    }
    // ParseJobs has already printed what is wrong, so only the status is left to give. An empty
    // text is no mistake: it selects the processor count.
    if (!ParseJobs("convert", jobs, batch.jobs)) {
        return kExitUsage;
    }
    // The macro is tested in an ordinary condition, so both builds compile this branch. The
    // command line itself is well formed, hence the failure status and not the usage one.
    if (!TGAIFF_TOOL_PNG && IsPng(batch.request.outFormat)) {
        std::fputs("tgaiff convert: this tgaiff was built without libpng: it handles PNM and TGA only\n",
                   stderr);
        return kExitFailure;
    }
    // The option table in RunConvert has already filled outDir, recursive, quiet and failFast in
    // `batch`; these assignments add the settings that the two forms share.
    batch.request.options = options;
    batch.request.partial = partial;
    batch.request.force = force;
    // Loaded after the checks on the arguments, so a usage mistake is reported even where no
    // plug-in can be found. The object lives in this frame until the whole batch has returned.
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }
    return RunConvertBatch(plugin, operands, batch);
}

}  // namespace

// Parses the options, hands over to RunBatchForm when --out-dir is given, and otherwise settles
// the two formats before doing one conversion. For a named input all format checks come before the
// plug-in is loaded; for standard input those that depend on the input's format wait until its
// bytes are in memory.
int RunConvert(const std::vector<std::string> &arguments) {
    bool help = false;
    bool partial = false;
    bool force = false;
    ConvertOptions options;
    BatchSettings batch;
    std::string pluginPath;
    std::string to;
    std::string jobs;
    std::vector<std::string> operands;
    // The entries point into the locals above, so parsing fills those directly. -j and --jobs
    // share one string, and the later of the two on the command line wins.
    const std::vector<Option> accepted = {
        {"--rle", &options.runLength},
        {"--standard-packets", &options.standardPackets},
        {"--rgb16", &options.rgb16},
        {"--bottom-up", &options.bottomUp},
        {"--id", nullptr, &options.imageId},
        {"--gray", &options.gray},
        {"--palette", &options.palette},
        {"--drop-alpha", &options.dropAlpha},
        {"--reduce-depth", &options.reduceDepth},
        {"--partial", &partial},
        {"--force", &force},
        {"--to", nullptr, &to},
        {"--out-dir", nullptr, &batch.outDir},
        {"--recursive", &batch.recursive},
        {"-j", nullptr, &jobs},
        {"--jobs", nullptr, &jobs},
        {"--quiet", &batch.quiet},
        {"--fail-fast", &batch.failFast},
    };
    if (!ParseArguments("convert", arguments, accepted, help, pluginPath, operands)) {
        return kExitUsage;
    }
    // Looked at only after the whole line has parsed: --help beside an unknown option still ends
    // as a usage mistake. Missing operands do not matter, as they are counted further down.
    if (help) {
        std::fputs(kConvertHelp, stdout);
        return kExitOk;
    }
    if (!batch.outDir.empty()) {
        return RunBatchForm(operands, to, jobs, options, partial, force, pluginPath, batch);
    }
    // These settings have no effect on a single conversion, so they are refused rather than
    // ignored. `jobs` is non-empty exactly when -j or --jobs was given, since the parser rejects
    // empty values.
    if (batch.recursive || !jobs.empty() || batch.quiet || batch.failFast) {
        return UsageError("--recursive, -j, --quiet and --fail-fast go with --out-dir DIR");
    }
    if (operands.size() != 2) {
        return UsageError(operands.size() < 2 ? "IN and OUT are needed" : "only IN and OUT are taken");
    }
    const std::string &in = operands[0];
    const std::string &out = operands[1];
    const bool standardIn = IsStandardStream(in.c_str());
    const bool standardOut = IsStandardStream(out.c_str());
    // For standard input TGA is only a placeholder until the first bytes are examined; the checks
    // that would read it before then are guarded by !standardIn.
    FileFormat inFormat = FileFormat::kTga;
    FileFormat outFormat{};
    if (!standardIn && !FormatFromName(in, inFormat)) {
        return UsageError("cannot tell the format of '" + in +
                          "' from its name: use .tga, .png, .ppm, .pgm, .pam or .pnm");
    }
    // --to is tried first, so OUT may have any ending: a.tga out.dat --to png writes PNG.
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
    // TGA on both sides is allowed, for instance to compress a file anew with --rle; a.png to
    // b.ppm is refused.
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
    // Both sides are tested, as PNG may be read or written. A named input is judged by its ending
    // here, and ConvertFile looks at its contents later.
    if (!TGAIFF_TOOL_PNG && (IsPng(outFormat) || (!standardIn && IsPng(inFormat)))) {
        std::fputs("tgaiff convert: this tgaiff was built without libpng: it handles PNM and TGA only\n",
                   stderr);
        return kExitFailure;
    }
    // Comes before standard input is read, so a plug-in that cannot be loaded is reported without
    // waiting for the input to end.
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }

    ConvertInput input;
    input.path = in;
    input.standard = standardIn;
    input.name = standardIn ? "standard input" : in;
    Failure failure;
    if (standardIn) {
        // Must precede the first read: a stream in text mode on Windows would alter line-ending
        // bytes inside the image data.
        UseBinaryStandardStreams();
        // Fail records the reason and yields false, so its negation makes an empty input enter the
        // same error branch as a failed read.
        if (!ReadStandardInput(input.bytes, failure) ||
            (input.bytes.empty() && !Fail(failure, "it is empty", ""))) {
            PrintFailure(input.name, failure);
            return kExitFailure;
        }
        // From here on the real format replaces the placeholder, and the three checks skipped for
        // standard input above are made up for: one TGA side, --partial, and PNG support.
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
    // Needed separately from the input's call, since a named input may be written to standard
    // output.
    if (standardOut) {
        UseBinaryStandardStreams();
    }
    input.format = inFormat;
    // handOver stays unset and showProgress keeps its default of true, so ConvertFile commits the
    // output itself before returning.
    ConvertRequest request;
    request.out = out;
    request.outFormat = outFormat;
    request.options = options;
    request.partial = partial;
    request.force = force;
    // Each message arrives with its own newline, so it is printed as it is. Standard error is used
    // because standard output may be carrying the image.
    return ConvertFile(plugin, input, request,
                       [](const std::string &line) { std::fputs(line.c_str(), stderr); });
}

}  // namespace tgaiff::tool
