// tgaiff convert: TGA to PNG or Netpbm and back, through the plug-in.
#include <cerrno>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "file_format.h"
#include "image.h"
#include "output_file.h"
#include "output_fit.h"
#include "png_format.h"
#include "pnm_format.h"
#include "tga_reader.h"
#include "tga_writer.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

constexpr const char *kConvertHelp =
    "usage: tgaiff convert [OPTION...] IN OUT\n"
    "\n"
    "Converts a TGA file to PNG, PPM, PGM or PAM, or one of those (or PNM) to\n"
    "TGA, every TGA file read or written through the plug-in. The name's\n"
    "ending says the format. The output is written top row first and replaces\n"
    "OUT only once it is complete; a failed conversion leaves OUT as it was.\n"
    "\n"
    "A TGA output is grey from grey input, colour-mapped from colour-mapped\n"
    "input (PNG palettes), RGB 24-bit otherwise. Palettes are kept where the\n"
    "output holds one (TGA, PNG); 16-bit TGA pixels become 5-bit samples\n"
    "(maximum value 31 in Netpbm files, an sBIT chunk in PNG).\n"
    "\n"
    "  --rle           TGA output: run-length compressed\n"
    "  --rgb16         TGA output: 16-bit RGB pixels (5 bits a sample)\n"
    "  --gray          grey output, by luminance\n"
    "  --palette       colour-mapped output (TGA, PNG), when the image has at\n"
    "                  most 256 colours\n"
    "  --drop-alpha    leave an alpha channel out; without it, an image with\n"
    "                  alpha is refused where the output cannot hold alpha\n"
    "  --reduce-depth  scale 16-bit input samples to 8 bits; without it, they\n"
    "                  are refused\n"
    "  --plugin PATH   the plug-in library to use (also TGAIFF_PLUGIN); by\n"
    "                  default the one installed beside tgaiff\n"
    "\n"
    "Exits with 1 when the conversion fails, 2 on a usage mistake.\n";

// Returns the usage status so that a check in RunConvert can report and leave in one statement.
[[nodiscard]] int UsageError(const std::string &message) {
    std::fprintf(stderr, "tgaiff convert: %s (see tgaiff convert --help)\n", message.c_str());
    return kExitUsage;
}

// The options that only some outputs understand, with the outputs they fit.
[[nodiscard]] bool OptionsFit(const ConvertOptions &options, FileFormat output, std::string &problem) {
    // The first misfit found is the one reported: --rle and --rgb16 together with a PNG output
    // name --rle alone. Past this branch, rgb16 implies a TGA output, so the last test needs no
    // look at the format.
    if (output != FileFormat::kTga && (options.runLength || options.rgb16)) {
        problem = std::string(options.runLength ? "--rle" : "--rgb16") + " applies to TGA output only";
    } else if (options.palette && output != FileFormat::kTga && output != FileFormat::kPng) {
        problem = "--palette applies to TGA and PNG output only";
    } else if (options.rgb16 && (options.gray || options.palette)) {
        problem =
            std::string("--rgb16 and ") + (options.gray ? "--gray" : "--palette") + " exclude each other";
    }
    // The verdict is the message itself, so the caller has to pass in an empty string; leftover
    // text would count as a misfit.
    return problem.empty();
}

// Picks the reader by format; the default takes the four Netpbm endings together, as one reader
// serves them all. Only the PNG and Netpbm readers are given reduceDepth, so --reduce-depth has no
// effect on a TGA input.
[[nodiscard]] bool ReadInput(const Plugin &plugin, const std::string &path, FileFormat format,
                             const ConvertOptions &options, Image &image, Progress &progress,
                             Failure &failure) {
    switch (format) {
        case FileFormat::kTga:
            return ReadTgaImage(plugin, path.c_str(), image, progress, failure);
        case FileFormat::kPng:
            return ReadPng(path.c_str(), options.reduceDepth, image, progress, failure);
        default:
            return ReadPnm(path.c_str(), options.reduceDepth, image, progress, failure);
    }
}

#if defined(_WIN32)
std::FILE *OpenStream(int descriptor) {
    return _fdopen(descriptor, "wb");
}
// Returns 0 on success, like its counterpart below. It works on the descriptor under the stream,
// so bytes still in the stdio buffer are missed unless fflush has run first.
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

// PNG and Netpbm outputs go through a stdio stream on the temporary file.
[[nodiscard]] bool WriteStreamOutput(const Image &image, FileFormat format, OutputFile &output,
                                     Progress &progress, Failure &failure) {
    // If no stream can be made, the descriptor still belongs to the OutputFile, which is why this
    // return comes before Closed().
    std::FILE *file = OpenStream(output.descriptor());
    if (file == nullptr) {
        return Fail(failure, "writing the output", SystemReason(errno));
    }
    // The stream owns the descriptor from here on and fclose below closes it. The OutputFile is
    // told at once, before a write can fail, so that the same descriptor is not closed twice.
    output.Closed();
    bool written = false;
    if (format == FileFormat::kPng) {
        written = WritePng(image, file, progress, failure);
    } else {
        // kPam is simply what remains: RunConvert sends TGA to the other writer and refuses .pnm
        // as an output.
        const PnmKind kind = format == FileFormat::kPgm   ? PnmKind::kPgm
                             : format == FileFormat::kPpm ? PnmKind::kPpm
                                                          : PnmKind::kPam;
        written = WritePnm(image, kind, file, progress, failure);
    }
    // Buffered bytes can fail to arrive: every step of the ending counts.
    const bool flushed = std::fflush(file) == 0 && SyncStream(file) == 0;
    // Saved before fclose, which may overwrite errno with its own result.
    const int flushError = errno;
    // Closed even when writing failed, or the stream would leak.
    const bool closed = std::fclose(file) == 0;
    // A failed write has already filled in the failure, and its message is kept over whatever the
    // flush or the close adds. Otherwise the reason comes from the step that broke: errno as
    // fclose left it if flushing worked, the saved value if not.
    if (written && !(flushed && closed)) {
        return Fail(failure, "finishing the output", SystemReason(flushed ? errno : flushError));
    }
    return written;
}

}  // namespace

// Settles every usage question (options, names, formats) before the plug-in is loaded, so status 2
// means no image file was opened. Then the image is read whole, fitted to the output format and
// written to an OutputFile, which Commit puts in place; a failure in those stages gives status 1.
int RunConvert(const std::vector<std::string> &arguments) {
    bool help = false;
    ConvertOptions options;
    std::string pluginPath;
    std::vector<std::string> operands;
    const std::vector<Option> accepted = {
        {"--rle", &options.runLength},
        {"--rgb16", &options.rgb16},
        {"--gray", &options.gray},
        {"--palette", &options.palette},
        {"--drop-alpha", &options.dropAlpha},
        {"--reduce-depth", &options.reduceDepth},
    };
    if (!ParseArguments("convert", arguments, accepted, help, pluginPath, operands)) {
        return kExitUsage;
    }
    // Tested before the operands are counted, so that "convert --help" works without file names.
    if (help) {
        std::fputs(kConvertHelp, stdout);
        return kExitOk;
    }
    if (operands.size() != 2) {
        return UsageError(operands.size() < 2 ? "IN and OUT are needed" : "only IN and OUT are taken");
    }
    const std::string &in = operands[0];
    const std::string &out = operands[1];
    FileFormat inFormat{};
    FileFormat outFormat{};
    if (!FormatFromName(in, inFormat)) {
        return UsageError("cannot tell the format of '" + in +
                          "' from its name: use .tga, .png, .ppm, .pgm, .pam or .pnm");
    }
    // .pnm is accepted for reading, but as an output it does not say which of PGM, PPM and PAM to
    // write.
    if (!FormatFromName(out, outFormat) || outFormat == FileFormat::kPnm) {
        return UsageError("cannot tell the format of '" + out +
                          "' from its name: use .tga, .png, .ppm, .pgm or .pam");
    }
    // Only a pair without TGA is refused: a.png to b.ppm stops here, while a.tga to b.tga passes
    // and rewrites the file with the chosen options.
    if (inFormat != FileFormat::kTga && outFormat != FileFormat::kTga) {
        return UsageError("one side must be TGA: tgaiff converts to and from TGA");
    }
    std::string problem;
    if (!OptionsFit(options, outFormat, problem)) {
        return UsageError(problem);
    }
    Plugin plugin;
    if (!LoadChosenPlugin(pluginPath, plugin)) {
        return kExitFailure;
    }

    Image image;
    Failure failure;
    // The readers learn the number of lines once the input is open.
    Progress reading("reading " + in, 0);
    if (!ReadInput(plugin, in, inFormat, options, image, reading, failure)) {
        PrintFailure(in, failure);
        return kExitFailure;
    }
    // Changes the image in place to suit the output, or refuses it. The message names the input,
    // since no output has been created yet.
    if (!FitForOutput(image, outFormat, options, failure)) {
        PrintFailure(in, failure);
        return kExitFailure;
    }
    // Created only once the image is read and fitted, so a bad input or a refused conversion ends
    // before OUT is involved.
    OutputFile output;
    if (!output.Create(out, failure)) {
        PrintFailure(out, failure);
        return kExitFailure;
    }
    // Built after the fitting, with one step for each line of the image about to be written.
    Progress writing("writing " + out, static_cast<uint64_t>(image.height));
    const bool written = outFormat == FileFormat::kTga
                             ? WriteTgaImage(plugin, image, options.runLength, output, writing, failure)
                             : WriteStreamOutput(image, outFormat, output, writing, failure);
    // Commit runs only after a complete write, and by then the stream writer has synced and closed
    // its file. On a failed write the short circuit skips it, and the failure printed is the
    // writer's own.
    if (!written || !output.Commit(failure)) {
        PrintFailure(out, failure);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tgaiff::tool
