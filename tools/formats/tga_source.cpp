/*
 * Opens a TGA from a path, from bytes in memory or from a command's operand, and reads its
 * description, extra fields and lines through one plug-in handle. Each way of opening ends in
 * OpenThrough, which sets handle_, info_ and lineBytes_, so it must succeed before anything is
 * read. ReadLine then moves through the stored lines, counting them in nextLine_. The field
 * requests return the plug-in's bare status, while the opens, ReadLine and Close explain
 * themselves through a Failure. TakeFileError before a plug-in call drops what an earlier call
 * left, so an error taken afterwards belongs to that call.
 */
#include "formats/tga_source.h"

#include <cstring>
#include <string>

#include "files/host_file.h"
#include "files/standard_streams.h"
#include "formats/input_kind.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] bool IsFiveBitRgb(const IFFImageInfo &info) {
    return info.colorType == IFF_COLOR_RGB && info.bitsPerSample == 5;
}

}  // namespace

// Covers the paths that never reach Close, such as a failed read. Close sets handle_ to 0, so the
// handle is not closed twice.
TgaSource::~TgaSource() {
    if (handle_ > 0) {
        (void)plugin_.close(handle_);
    }
}

int32_t TgaSource::samplesPerPixel() const {
    switch (info_.colorType) {
        case IFF_COLOR_RGB:
            return 3;
        case IFF_COLOR_RGBA:
            return 4;
        default:
            return 1;
    }
}

bool TgaSource::Open(const char *path, Failure &failure) {
    HostFile file = HostFileForReading(path);
    return OpenThrough(&file.procs, failure);
}

bool TgaSource::OpenBytes(const std::vector<uint8_t> &bytes, Failure &failure) {
    memory_ = MemoryFileForReading(bytes);
    return OpenThrough(&memory_.procs, failure);
}

// A named file is examined before the plug-in opens it and leaves `held` untouched. Standard input
// can't be looked at and then reopened, so it is read whole and its format judged from those
// bytes.
bool TgaSource::OpenOperand(const std::string &operand, std::vector<uint8_t> &held, Failure &failure) {
    if (!IsStandardStream(operand.c_str())) {
        FileFormat format = FileFormat::kTga;
        if (!ExamineInput(operand, format, failure)) {
            return false;
        }
        return format == FileFormat::kTga ? Open(operand.c_str(), failure) : FailNotTga(failure, format);
    }
    // Must come before the read, as text mode on Windows would alter the image's bytes.
    UseBinaryStandardStreams();
    if (!ReadStandardInput(held, failure)) {
        return false;
    }
    if (held.empty()) {
        return Fail(failure, "standard input is empty", "");
    }
    const FileFormat format = FormatFromBytes(held);
    return format == FileFormat::kTga ? OpenBytes(held, failure) : FailNotTga(failure, format);
}

bool TgaSource::OpenThrough(const IFFFileProcs64 *procs, Failure &failure) {
    (void)TakeFileError();
    // A positive result is the handle; anything else is a negated status, hence the -result below.
    const int32_t result = plugin_.open(procs, IFF_OPEN_READ | IFF_OPEN_PROCS64, &info_);
    if (result <= 0) {
        // A header read cut short with no file call failing is the end of the file.
        const int error = TakeFileError();
        if (-result == IFF_ERR_READ && error == 0) {
            return Fail(failure, "opening for reading",
                        "the file is too short for a TGA header (18 bytes; truncated)");
        }
        return FailWithStatusAndError(failure, "opening for reading", -result, error);
    }
    // Stored before the requests below, so that the destructor closes the handle when one of them
    // fails.
    handle_ = result;
    if (IsFiveBitRgb(info_)) {
        const int32_t status = plugin_.control(handle_, IFFCTL_SAMPLEMODE, IFF_SAMPLES_UNSCALED, 0, nullptr);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "choosing 5-bit samples", status);
        }
    }
    // Every sample takes one byte, 5-bit ones included: 100 RGB pixels make 300 bytes.
    lineBytes_ = static_cast<size_t>(info_.width) * static_cast<size_t>(samplesPerPixel());
    // A plug-in that disagrees about the line size would write past the host's lines.
    int16_t reported = 0;
    const int32_t status = plugin_.control(handle_, IFFCTL_LINEBYTES, 0, 0, &reported);
    if (status != IFF_OK) {
        return FailWithStatus(failure, "asking for the line size", status);
    }
    // Only the low 16 bits can be compared. A line of 60000 bytes comes back as -5536, which the
    // cast turns into 60000 again; one of 90000 bytes must report 24464.
    if (static_cast<uint16_t>(reported) != (lineBytes_ & 0xFFFF)) {
        return Fail(failure, "asking for the line size",
                    "the plug-in reports " + std::to_string(static_cast<uint16_t>(reported)) +
                        " bytes a line where the description gives " + std::to_string(lineBytes_));
    }
    return true;
}

int32_t TgaSource::ReadPalette(uint8_t (&palette)[kPaletteBytes]) {
    (void)TakeFileError();
    return plugin_.control(handle_, IFFCTL_PALETTE, 0, 0, palette);
}

int32_t TgaSource::QueryPaletteBytes() {
    int16_t bytes = 0;
    const int32_t status = plugin_.control(handle_, IFFCTL_PALETTE | IFFCTL_QUERY, 0, 0, &bytes);
    // Sizes and errors share the return value, so a caller tells them apart by the sign.
    return status == IFF_OK ? bytes : -status;
}

int32_t TgaSource::ReadHeader(uint8_t (&header)[kTgaHeaderBytes]) {
    return plugin_.control(handle_, IFFCTL_HEADER, 0, 0, header);
}

int32_t TgaSource::ReadImageId(std::string &id) {
    int16_t length = 0;
    int32_t status = plugin_.control(handle_, IFFCTL_IMAGEID | IFFCTL_QUERY, 0, 0, &length);
    if (status != IFF_OK) {
        return status;
    }
    // The header holds the length in one byte; the buffer takes any 16-bit answer.
    uint8_t bytes[256];
    // A reported length of 256 or more counts as 0. With 0 the second request is skipped, and `id`
    // becomes empty with IFF_OK.
    const size_t size = static_cast<uint16_t>(length) < sizeof bytes ? static_cast<uint16_t>(length) : 0;
    (void)TakeFileError();
    status = size == 0 ? IFF_OK : plugin_.control(handle_, IFFCTL_IMAGEID, 0, 0, bytes);
    if (status == IFF_OK) {
        id.assign(reinterpret_cast<const char *>(bytes), size);
    }
    return status;
}

int32_t TgaSource::ReadExtension(uint8_t (&area)[kExtensionBytes], bool &present) {
    int16_t size = 0;
    (void)TakeFileError();
    int32_t status = plugin_.control(handle_, IFFCTL_EXTENSION | IFFCTL_QUERY, 0, 0, &size);
    // Only the exact size of `area` counts as present, so the second request never fills a buffer
    // of another size. With any other size `area` stays as it was and the query's status is
    // returned.
    present = status == IFF_OK && static_cast<uint16_t>(size) == kExtensionBytes;
    if (present) {
        status = plugin_.control(handle_, IFFCTL_EXTENSION, 0, 0, area);
    }
    return status;
}

bool TgaSource::ReadLine(uint8_t *line, Failure &failure) {
    (void)TakeFileError();
    const int32_t status = plugin_.getLine(handle_, 1, line);
    // A short read with no file call failing is the end of the file.
    const int error = TakeFileError();
    if (status == IFF_ERR_READ && error == 0) {
        truncated_ = true;
        const std::string line =
            "line " + std::to_string(nextLine_ + 1) + " of " + std::to_string(info_.height);
        return FailInWords(failure, "reading " + line, "the file ends before this line (truncated)", status,
                           "the file ends before " + line + " (truncated)");
    }
    if (status != IFF_OK) {
        return FailWithStatusAndError(
            failure, "reading line " + std::to_string(nextLine_ + 1) + " of " + std::to_string(info_.height),
            status, error);
    }
    ++nextLine_;
    return true;
}

bool TgaSource::Close(Failure &failure) {
    (void)TakeFileError();
    const int32_t status = plugin_.close(handle_);
    // Cleared whatever the status, so that a failed close is not tried again by the destructor.
    handle_ = 0;
    return status == IFF_OK || FailWithStatus(failure, "closing", status);
}

}  // namespace tgaiff::tool
