/*
 * Writes an Image as an 8-bit PNG, one row at a time, through libpng. WritePng owns everything
 * that needs freeing: the libpng structures, the converted palette and the row buffer. It lends
 * them to WritePngPhase through the plain pointers of PngWriteJob. When a call fails, OnPngError
 * jumps back into WritePngPhase, which returns false, and WritePng then reports from the PngErrors
 * record that the file callbacks and the error handler share.
 */
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "formats/image_fit.h"
#include "formats/png_errors.h"
#include "formats/png_format.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] int PngColorType(const Image &image) {
    if (image.isMapped()) {
        return PNG_COLOR_TYPE_PALETTE;
    }
    switch (image.channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 2:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3:
            return PNG_COLOR_TYPE_RGB;
        default:
            return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

// The bits a sample keeps, for the sBIT chunk; 0 when they are not a whole number.
[[nodiscard]] png_byte SignificantBits(int32_t maxValue) {
    // 31 matches at bits = 5, since (1 << 5) - 1 is 31; 100 matches nothing and gives 0. So does
    // 255, as the loop stops at 7, and full 8-bit samples get no sBIT chunk.
    for (png_byte bits = 1; bits < 8; ++bits) {
        if (maxValue == (1 << bits) - 1) {
            return bits;
        }
    }
    return 0;
}

// libpng's own writes say only "Write Error"; these keep the system's reason.
void WriteToFile(png_structp png, png_bytep data, size_t length) {
    if (std::fwrite(data, 1, length, static_cast<std::FILE *>(png_get_io_ptr(png))) != length) {
        // errno is saved first because png_error does not return.
        static_cast<PngErrors *>(png_get_error_ptr(png))->systemError = errno;
        png_error(png, "Write Error");
    }
}

void FlushFile(png_structp png) {
    // Buffered output can fail here although fwrite accepted it.
    if (std::fflush(static_cast<std::FILE *>(png_get_io_ptr(png))) != 0) {
        static_cast<PngErrors *>(png_get_error_ptr(png))->systemError = errno;
        png_error(png, "Write Error");
    }
}

struct PngWriteJob {
    png_structp png;
    png_infop info;
    const Image *image;
    const std::vector<png_color> *palette;
    png_bytep widened;  // one row, when the samples need widening to 8 bits
    Progress *progress;
};

// Keep objects with destructors out of this function, since a jump would pass over them. After the
// jump it reads no local variable, so values changed since setjmp do no harm.
[[nodiscard]] bool WritePngPhase(const PngWriteJob *job, std::FILE *file) {
    if (setjmp(png_jmpbuf(job->png)) != 0) {
        return false;
    }
    const Image &image = *job->image;
    png_set_write_fn(job->png, file, WriteToFile, FlushFile);
    png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PngColorType(image), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.isMapped()) {
        png_set_PLTE(job->png, job->info, job->palette->data(), static_cast<int>(job->palette->size()));
    }
    const png_byte bits = SignificantBits(image.maxValue);
    // In a mapped image maxValue does not describe the pixels, which are palette indices, so no
    // sBIT is written from it.
    if (!image.isMapped() && bits != 0) {
        png_color_8 significant{};
        significant.red = significant.green = significant.blue = significant.gray = bits;
        // Alpha is never narrowed: only colour samples come from 16-bit pixels.
        significant.alpha = 8;
        png_set_sBIT(job->png, job->info, &significant);
    }
    png_write_info(job->png, job->info);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *row = image.row(y);
        if (job->widened != nullptr) {
            for (size_t at = 0; at < image.rowBytes(); ++at) {
                job->widened[at] = WidenSample(row[at], image.maxValue);
            }
            // The image is const and stays as it was; the one buffer is filled anew for the next
            // row.
            row = job->widened;
        }
        png_write_row(job->png, row);
        job->progress->Advance();
    }
    png_write_end(job->png, nullptr);
    return true;
}

class PngWriter {
public:
    PngWriter() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors_, OnPngError, OnPngWarning);
        // errors_ is already zeroed when this body runs, as members are initialised before it. A
        // null info_ stands for the failure of either call, so WritePng tests that alone.
        info_ = png_ == nullptr ? nullptr : png_create_info_struct(png_);
    }
    // libpng holds the address of errors_, and the destructor frees both structures, so a copy
    // would point to the wrong record and free twice.
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;
    // libpng accepts null pointers here, so a writer that was only half made is cleaned up the
    // same way.
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngErrors errors_{};
};

}  // namespace

bool WritePng(const Image &image, std::FILE *file, Progress &progress, Failure &failure) {
    PngWriter writer;
    if (writer.info_ == nullptr) {
        return Fail(failure, "writing the PNG file", "not enough memory");
    }
    std::vector<png_color> palette;
    for (const Rgb &entry : image.palette) {
        palette.push_back(png_color{entry.red, entry.green, entry.blue});
    }
    // Left empty when rows can go out as stored: samples already reach 255, or the pixels are
    // indices, which widening would turn into other entries.
    std::vector<png_byte> widened(image.maxValue != 255 && !image.isMapped() ? image.rowBytes() : 0);
    const PngWriteJob job{
        writer.png_, writer.info_, &image, &palette, widened.empty() ? nullptr : widened.data(), &progress};
    if (WritePngPhase(&job, file)) {
        return true;
    }
    const int error = writer.errors_.systemError;
    // The system's reason is preferred when a file callback recorded one; otherwise libpng's own
    // message is given.
    return Fail(failure, "writing the PNG file", error != 0 ? SystemReason(error) : writer.errors_.message);
}

}  // namespace tgaiff::tool
