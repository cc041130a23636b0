/*
 * Carries one conversion from input bytes to a finished output. ConvertFile settles the input's
 * real format, reads it into an Image through the plug-in or a stdio stream, fits that image to
 * the output and picks a writer. File outputs go through an OutputFile, which is either committed
 * here or released to the caller's handOver; standard output is written directly or from memory.
 * One Failure travels through all the steps, and ConvertFile turns it into message lines and an
 * exit status.
 */
#include "commands/convert_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_line.h"
#include "files/host_file.h"
#include "files/memory_file.h"
#include "files/output_file.h"
#include "files/standard_streams.h"
#include "formats/image.h"
#include "formats/input_kind.h"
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

// --standard-packets implies run-length packets, whether or not --rle is given too.
[[nodiscard]] TgaLayout LayoutOf(const ConvertOptions &options) {
    TgaLayout layout;
    layout.packets = options.standardPackets ? TgaPackets::kStandard
                     : options.runLength     ? TgaPackets::kCompact
                                             : TgaPackets::kNone;
    layout.bottomUp = options.bottomUp;
    layout.imageId = options.imageId;
    return layout;
}

// unique_ptr does not call its deleter on a null pointer, so a failed open needs no test here. The
// result of fclose can be dropped because these streams are only read.
struct FileCloser {
    void operator()(std::FILE *file) const { (void)std::fclose(file); }
};

[[nodiscard]] bool ReadStreamInput(const ConvertInput &input, FileFormat format,
                                   const ConvertOptions &options, Image &image, Progress &progress,
                                   Failure &failure) {
    // Both sources become a FILE, so the PNG and Netpbm readers need not know whether the bytes
    // come from disk or memory.
    std::unique_ptr<std::FILE, FileCloser> file(input.standard ? OpenMemoryStream(input.bytes)
                                                               : std::fopen(input.path.c_str(), "rb"));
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
// The "b" keeps the stream from turning each newline byte into two.
std::FILE *OpenStream(int descriptor) {
    return _fdopen(descriptor, "wb");
}
// _commit is the Windows counterpart of fsync, and it too returns 0 on success. It acts on the
// descriptor, so the stream's own buffer must be flushed first.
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
    // PAM is the fallback for every format that is neither PGM nor PPM.
    const PnmKind kind = format == FileFormat::kPgm   ? PnmKind::kPgm
                         : format == FileFormat::kPpm ? PnmKind::kPpm
                                                      : PnmKind::kPam;
    return WritePnm(image, kind, file, progress, failure);
}

// A PNG or Netpbm output into the temporary file, with `sync` synced before it replaces anything.
[[nodiscard]] bool WriteStreamOutput(const Image &image, FileFormat format, OutputFile &output, bool sync,
                                     Progress &progress, Failure &failure) {
    // If this fails, the descriptor still belongs to `output`, which is why Closed() is called
    // only further down.
    std::FILE *file = OpenStream(output.descriptor());
    if (file == nullptr) {
        return Fail(failure, "writing the output", SystemReason(errno));
    }
    // The stream owns the descriptor now and fclose will close it; without this call `output`
    // would still count it as its own.
    output.Closed();
    const bool written = WriteToStream(image, format, file, progress, failure);
    // Buffered bytes can fail to arrive: every step of the ending counts.
    const bool flushed = std::fflush(file) == 0 && (!sync || SyncStream(file) == 0);
    // Saved at once, because fclose may overwrite errno.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    // The close runs even after a failed write, so the stream is released on both paths. Only a
    // successful write gets this new reason; otherwise the writer's own reason stays in `failure`.
    if (written && !(flushed && closed)) {
        return Fail(failure, "finishing the output", SystemReason(flushed ? errno : flushError));
    }
    return written;
}

// Without `finished`, the output is synced and renamed into place; with it,
// it is handed over there unsynced.
[[nodiscard]] bool WriteFileOutput(const Plugin &plugin, const Image &image, FileFormat format,
                                   const ConvertOptions &options, const std::string &path, bool force,
                                   FinishedOutput *finished, Progress &progress, Failure &failure) {
    OutputFile output;
    if (!output.Create(path, force, failure)) {
        return false;
    }
    // A handed-over output is synced later by its receiver, so neither writer below should sync
    // it.
    const bool sync = finished == nullptr;
    bool written = false;
    if (format == FileFormat::kTga) {
        HostFile file = HostFileForWriting(output.descriptor(), sync);
        written = WriteTgaImage(plugin, image, LayoutOf(options), &file.procs, progress, failure);
        // Once the open callback has run, the plug-in closes the descriptor, also when the open fails.
        if (file.handedOver) {
            output.Closed();
        }
    } else {
        written = WriteStreamOutput(image, format, output, sync, progress, failure);
    }
    // Leaves without Commit or Release, so an incomplete output is not put in place of the old
    // one.
    if (!written) {
        return false;
    }
    if (finished != nullptr) {
        *finished = output.Release();
        return true;
    }
    return output.Commit(failure);
}

// Standard output cannot be repositioned, so a TGA file is made in memory first.
[[nodiscard]] bool WriteStandardOutputImage(const Plugin &plugin, const Image &image, FileFormat format,
                                            const ConvertOptions &options, Progress &progress,
                                            Failure &failure) {
    // PNG and Netpbm are written front to back and can go straight out. The flush is checked
    // because a write error may show only when buffered bytes leave.
    if (format != FileFormat::kTga) {
        return WriteToStream(image, format, stdout, progress, failure) &&
               (std::fflush(stdout) == 0 || Fail(failure, "writing standard output", SystemReason(errno)));
    }
    std::vector<uint8_t> bytes;
    MemoryFile file = MemoryFileForWriting(bytes);
    // Nothing reaches standard output unless the whole TGA file was made: && skips the second call
    // after a failure.
    return WriteTgaImage(plugin, image, LayoutOf(options), &file.procs, progress, failure) &&
           WriteStandardOutput(bytes, failure);
}

// "lines 124 to 200 of 200 (rows 1 to 77 from the top)": the lines a cut file lacks.
[[nodiscard]] std::string MissingLinesWords(const Image &image, const MissingLines &missing) {
    // Lines count in stored order, rows from the top. With height 200 and 77 missing, the first
    // missing line is 200 - 77 + 1 = 124. Stored top first, those are rows 124 to 200; stored
    // bottom first, the last lines are the top of the picture, rows 1 to 77.
    const int32_t first = image.height - missing.count + 1;
    const int32_t topRow = missing.bottomUp ? 1 : first;
    const int32_t bottomRow = missing.bottomUp ? missing.count : image.height;
    return "lines " + std::to_string(first) + " to " + std::to_string(image.height) + " of " +
           std::to_string(image.height) + " are missing and written as zero (rows " + std::to_string(topRow) +
           " to " + std::to_string(bottomRow) + " from the top)";
}

}  // namespace

int ConvertFile(const Plugin &plugin, ConvertInput &input, const ConvertRequest &request,
                const MessageSink &messages) {
    Failure failure;
    const ConvertOptions &options = request.options;
    const FileFormat outFormat = request.outFormat;
    const bool standardOut = IsStandardStream(request.out.c_str());
    // A file named as TGA may hold another format; its first bytes tell.
    if (!input.standard) {
        // Kept because ExamineInput may replace input.format with what the contents show.
        const FileFormat named = input.format;
        if (!ExamineInput(input.path, input.format, failure)) {
            messages(FailureLine(input.name, failure));
            return kExitFailure;
        }
        const bool unreadable = !TGAIFF_TOOL_PNG && input.format == FileFormat::kPng;
        // A PNG file named a.tga converts to TGA as PNG, but is refused for a PPM output, as then
        // neither side is TGA. When name and contents agree, this test adds nothing to the checks
        // on the named format.
        if (input.format != named && (outFormat != FileFormat::kTga || unreadable)) {
            (void)FailNotTga(failure, input.format);
            failure.reason += unreadable ? ", and this tgaiff was built without libpng"
                                         : ", and tgaiff converts to and from TGA";
            messages(FailureLine(input.name, failure));
            return kExitFailure;
        }
    }
    const FileFormat inFormat = input.format;
    // --partial is dropped for a file named as TGA that turns out to hold another format.
    const bool partial = request.partial && inFormat == FileFormat::kTga;
    Image image;
    MissingLines missing;
    // The readers learn the number of lines once the input is open.
    Progress reading("reading " + input.name, 0, request.showProgress);
    bool read = false;
    if (inFormat == FileFormat::kTga) {
        // Borrows the path and the bytes from `input`; a null second member means that the file is
        // to be opened by its path.
        const TgaInput source{input.path.c_str(), input.standard ? &input.bytes : nullptr};
        read = ReadTgaImage(plugin, source, partial, image, missing, reading, failure);
    } else {
        read = ReadStreamInput(input, inFormat, options, image, reading, failure);
    }
    if (!read) {
        messages(FailureLine(input.name, failure));
        return kExitFailure;
    }
    // The read succeeded, yet `failure` tells why the input was cut. It is printed now, before the
    // steps below can put another reason into the same object.
    if (missing.count != 0) {
        messages(FailureLine(input.name, failure));
    }
    // Comes before any output is created, so an image the format cannot hold leaves no file
    // behind.
    if (!FitForOutput(image, outFormat, options, failure)) {
        messages(FailureLine(input.name, failure));
        return kExitFailure;
    }
    const std::string outName = standardOut ? "standard output" : request.out;
    Progress writing("writing " + outName, static_cast<uint64_t>(image.height), request.showProgress);
    FinishedOutput finished;
    // An empty std::function tests false, so without a receiver the output is committed directly.
    // Standard output has no file to rename and is not handed over.
    FinishedOutput *handedOver = request.handOver && !standardOut ? &finished : nullptr;
    const bool written = standardOut
                             ? WriteStandardOutputImage(plugin, image, outFormat, options, writing, failure)
                             : WriteFileOutput(plugin, image, outFormat, options, request.out, request.force,
                                               handedOver, writing, failure);
    // From here a failure is reported under the output's name, no longer the input's.
    if (!written) {
        messages(FailureLine(outName, failure));
        return kExitFailure;
    }
    int status = kExitOk;
    if (missing.count != 0) {
        messages("tgaiff: " + outName + ": partial image: " + MissingLinesWords(image, missing) + "\n");
        status = kExitPartial;
    }
    // Called last, after the partial note has gone out, with the same status that is returned. For
    // a handed-over output that status does not yet cover the sync and rename.
    if (handedOver != nullptr) {
        request.handOver(std::move(finished), status);
    }
    return status;
}

}  // namespace tgaiff::tool
