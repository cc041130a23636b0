/*
 * Parses PGM, PPM and PAM into an Image in one forward pass that never seeks, so a pipe can be
 * read as well as a file. ReadHeader must succeed before ReadImage runs, because the size check,
 * the allocation and the sample arithmetic rely on the limits it enforces. PnmParser keeps the
 * stream, the Failure to fill and the words for the operation in progress, so Problem can be
 * called from anywhere with the reason alone.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "formats/pnm_format.h"

namespace tgaiff::tool {

namespace {

// The largest maximum value accepted. It keeps a binary sample within two bytes, and the product
// sample * 255 in ReadImage within 32 bits.
constexpr int32_t kMaxSample = 65535;

// The size of `file` when it is a regular file, in 64 bits: Windows' plain
// fstat holds sizes in a 32-bit long, which cuts a file beyond 4 GiB short.
#if defined(_WIN32)
[[nodiscard]] bool RegularFileSize(std::FILE *file, uint64_t &size) {
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFREG) == 0) {
        return false;
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}
#else
[[nodiscard]] bool RegularFileSize(std::FILE *file, uint64_t &size) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    size = static_cast<uint64_t>(status.st_size);
    return true;
}
#endif

// The PAM header lines that carry a number, and how each is named in a complaint.
constexpr const char *kPamKeys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
// In the order of kPamKeys: ReadPamHeader uses one index for both tables and for its own `fields`,
// `limits` and `seen`, so a change to one must be made in all.
constexpr const char *kPamFieldNames[] = {"width", "height", "depth", "maximum value"};

// Filled by either header reader. The classic forms carry no depth, so it follows from the magic:
// 1 for '2' and '5', 3 for '3' and '6'.
struct PnmHeader {
    char magic = 0;  // '2', '3', '5', '6' or '7'
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t maxValue = 0;
    [[nodiscard]] bool plain() const { return magic == '2' || magic == '3'; }
};

class PnmParser {
public:
    PnmParser(std::FILE *file, Failure &failure) : file_(file), failure_(failure) {}

    [[nodiscard]] bool ReadHeader(PnmHeader &header);
    [[nodiscard]] bool ReadImage(const PnmHeader &header, bool reduceDepth, Image &image, Progress &progress);

private:
    [[nodiscard]] bool Problem(const std::string &reason) { return Fail(failure_, operation_, reason); }
    // getc returns EOF for a read error as well as for the end of the file; ferror tells them
    // apart.
    [[nodiscard]] bool EndedEarly() {
        return std::ferror(file_) != 0 ? Problem(SystemReason(errno)) : Problem("the file ends early");
    }
    // Skips white space and comments: a '#' to the end of its line.
    void SkipSpace();
    // A decimal number of 1 to `limit`; `what` names it in a complaint.
    [[nodiscard]] bool ReadNumber(const char *what, int32_t limit, int32_t &value);
    [[nodiscard]] bool ReadClassicHeader(PnmHeader &header);
    [[nodiscard]] bool ReadPamHeader(PnmHeader &header);
    [[nodiscard]] bool CheckRasterFits(const PnmHeader &header);
    [[nodiscard]] bool ReadSample(const PnmHeader &header, int32_t &sample);

    std::FILE *file_;
    Failure &failure_;
    std::string format_ = "Netpbm";
    std::string operation_ = "reading the header";
};

void PnmParser::SkipSpace() {
    for (;;) {
        int c = std::getc(file_);
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = std::getc(file_);
            }
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            // The byte that ends the space belongs to the next token, so it is put back.
            if (c != EOF) {
                (void)std::ungetc(c, file_);
            }
            return;
        }
    }
}

bool PnmParser::ReadNumber(const char *what, int32_t limit, int32_t &value) {
    SkipSpace();
    int c = std::getc(file_);
    if (c == EOF) {
        return EndedEarly();
    }
    if (c < '0' || c > '9') {
        return Problem(std::string("the ") + what + " is not a number");
    }
    int64_t number = 0;
    // The limit is tested after each digit, so `number` stays far inside 64 bits however many
    // digits follow. Zero is let through, as samples need it; ReadHeader refuses it for sizes and
    // the maximum value.
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        if (number > limit) {
            return Problem(std::string("the ") + what + " is above " + std::to_string(limit));
        }
        c = std::getc(file_);
    }
    // The byte after the last digit goes back: ReadClassicHeader still has to check it, and it may
    // be the '#' of a comment.
    if (c != EOF) {
        (void)std::ungetc(c, file_);
    }
    value = static_cast<int32_t>(number);
    return true;
}

bool PnmParser::ReadClassicHeader(PnmHeader &header) {
    header.depth = header.magic == '2' || header.magic == '5' ? 1 : 3;
    // Larger sizes are refused below with a plainer reason than "above 65535".
    if (!ReadNumber("width", INT32_MAX / 2, header.width) ||
        !ReadNumber("height", INT32_MAX / 2, header.height) ||
        !ReadNumber("maximum value", kMaxSample, header.maxValue)) {
        return false;
    }
    // One white-space byte ends the header of a binary image.
    const int c = std::getc(file_);
    // Taken with getc and not SkipSpace, which would also swallow raster bytes that happen to look
    // like white space or '#'.
    if (c == EOF) {
        return EndedEarly();
    }
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
        return Problem("no white space after the maximum value");
    }
    return true;
}

bool PnmParser::ReadPamHeader(PnmHeader &header) {
    bool seen[4] = {};
    for (;;) {
        SkipSpace();
        char key[16] = {};
        int length = 0;
        int c = std::getc(file_);
        while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            // Letters past the fifteenth are read but not kept. The last byte of `key` stays zero
            // and ends the string, and a cut key is still longer than the known ones, so it
            // matches none.
            if (length < 15) {
                key[length++] = static_cast<char>(c);
            }
            c = std::getc(file_);
        }
        // Also met when the file stops right after ENDHDR, where no raster can follow.
        if (c == EOF) {
            return EndedEarly();
        }
        // `c` still holds the byte that ended the key. After "ENDHDR" and a newline it is that
        // newline already, so the loop below reads nothing and the raster stays whole.
        if (std::strcmp(key, "ENDHDR") == 0) {
            // The line ends after ENDHDR; the raster starts on the next byte.
            while (c != '\n' && c != EOF) {
                c = std::getc(file_);
            }
            break;
        }
        if (std::strcmp(key, "TUPLTYPE") == 0) {
            // Informational: DEPTH alone decides how the tuples are read.
            while (c != '\n' && c != EOF) {
                c = std::getc(file_);
            }
            continue;
        }
        int which = 0;
        while (which < 4 && std::strcmp(key, kPamKeys[which]) != 0) {
            ++which;
        }
        if (which == 4) {
            return Problem(std::string("unknown header line '") + key + "'");
        }
        int32_t *fields[] = {&header.width, &header.height, &header.depth, &header.maxValue};
        const int32_t limits[] = {INT32_MAX / 2, INT32_MAX / 2, 255, kMaxSample};
        // The lines may come in any order, and a repeated one overwrites the earlier value.
        if (!ReadNumber(kPamFieldNames[which], limits[which], *fields[which])) {
            return false;
        }
        seen[which] = true;
    }
    // `seen` tells a missing line from a value of 0, which would look the same in the header's
    // fields.
    for (int which = 0; which < 4; ++which) {
        if (!seen[which]) {
            return Problem(std::string("the header has no ") + kPamKeys[which] + " line");
        }
    }
    if (header.depth < 1 || header.depth > 4) {
        return Problem("the depth is " + std::to_string(header.depth) +
                       "; tgaiff reads 1 to 4 (grey, grey with alpha, RGB, RGB with alpha)");
    }
    return true;
}

bool PnmParser::ReadHeader(PnmHeader &header) {
    const int p = std::getc(file_);
    const int kind = std::getc(file_);
    if (p != 'P' || kind < '1' || kind > '7') {
        // EOF is below '1', so a file of fewer than two bytes lands here too and is reported as
        // ending early.
        return p == EOF || kind == EOF ? EndedEarly()
                                       : Problem("not a Netpbm image (no P1 to P7 at the start)");
    }
    if (kind == '1' || kind == '4') {
        return Problem("a PBM bit map, which tgaiff does not read");
    }
    header.magic = static_cast<char>(kind);
    // Set as soon as the kind is known, so that later complaints name the format.
    format_ = kind == '2' || kind == '5' ? "PGM" : kind == '7' ? "PAM" : "PPM";
    operation_ = "reading the " + format_ + " header";
    if (!(kind == '7' ? ReadPamHeader(header) : ReadClassicHeader(header))) {
        return false;
    }
    // Image needs a maxValue of at least 1, and ReadNumber does not turn zeros away.
    if (header.width == 0 || header.height == 0 || header.maxValue == 0) {
        return Problem(header.maxValue == 0 ? "the maximum value is 0" : "the image has no pixels");
    }
    // This also bounds the product in CheckRasterFits: 65535 x 65535 pixels of 4 samples of 2
    // bytes come to about 34 billion, well within 64 bits.
    if (header.width > kMaxDimension || header.height > kMaxDimension) {
        return Problem("the image is " + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + "; TGA holds at most 65535 x 65535");
    }
    return true;
}

// A binary raster longer than the rest of the file is refused before its
// memory is obtained.
bool PnmParser::CheckRasterFits(const PnmHeader &header) {
    uint64_t size = 0;
    const long position = std::ftell(file_);
    // True here means only that nothing can be told beforehand: plain samples vary in length, and
    // a pipe has no size. ReadSample then finds an early end by itself.
    if (header.plain() || position < 0 || !RegularFileSize(file_, size)) {
        return true;
    }
    const uint64_t sampleBytes = header.maxValue > 255 ? 2 : 1;
    const uint64_t needed = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) *
                            static_cast<uint64_t>(header.depth) * sampleBytes;
    const auto at = static_cast<uint64_t>(position);
    // Unsigned subtraction would wrap to a huge number if the position lay past the end. Bytes
    // left over after the raster are accepted.
    const uint64_t left = size > at ? size - at : 0;
    return needed <= left || Problem("the file ends early");
}

bool PnmParser::ReadSample(const PnmHeader &header, int32_t &sample) {
    if (header.plain()) {
        // The limit is the general one, not the header's maximum, so ReadImage makes that check
        // for plain and binary samples alike.
        return ReadNumber("sample", kMaxSample, sample);
    }
    const int high = std::getc(file_);
    if (high == EOF) {
        return EndedEarly();
    }
    if (header.maxValue <= 255) {
        sample = high;
        return true;
    }
    const int low = std::getc(file_);
    if (low == EOF) {
        return EndedEarly();
    }
    // The high byte comes first: bytes 1 and 44 give 1 * 256 + 44 = 300.
    sample = high << 8 | low;
    return true;
}

bool PnmParser::ReadImage(const PnmHeader &header, bool reduceDepth, Image &image, Progress &progress) {
    // Refused before memory is obtained or a pixel read.
    if (header.maxValue > 255 && !reduceDepth) {
        return Problem("its samples have more than 8 bits (maximum value " + std::to_string(header.maxValue) +
                       "); --reduce-depth scales them to 8 bits");
    }
    operation_ = "reading the " + format_ + " pixels";
    if (!CheckRasterFits(header) ||
        !AllocateImage(image, header.width, header.height, header.depth, failure_)) {
        return false;
    }
    image.maxValue = header.maxValue > 255 ? 255 : header.maxValue;
    progress.SetSteps(static_cast<uint64_t>(header.height));
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t *row = image.row(y);
        for (size_t at = 0; at < image.rowBytes(); ++at) {
            int32_t sample = 0;
            if (!ReadSample(header, sample)) {
                return false;
            }
            // Needed before the cast below: a sample above the maximum could scale past 255 and
            // lose its upper bits.
            if (sample > header.maxValue) {
                return Problem("a sample is above the maximum value " + std::to_string(header.maxValue));
            }
            // Adding half the divisor rounds to the nearest: with a maximum of 1023, sample 512
            // gives (130560 + 511) / 1023 = 128. Samples of 8 bits or fewer are stored unscaled,
            // and image.maxValue tells their range.
            row[at] = static_cast<uint8_t>(
                header.maxValue > 255 ? (sample * 255 + header.maxValue / 2) / header.maxValue : sample);
        }
        progress.Advance();
    }
    return true;
}

}  // namespace

bool ReadPnm(std::FILE *file, bool reduceDepth, Image &image, Progress &progress, Failure &failure) {
    PnmParser parser(file, failure);
    PnmHeader header;
    // ReadImage runs only after a good header. If it fails midway, `image` is left allocated and
    // partly filled, so the caller must not use it.
    return parser.ReadHeader(header) && parser.ReadImage(header, reduceDepth, image, progress);
}

}  // namespace tgaiff::tool
