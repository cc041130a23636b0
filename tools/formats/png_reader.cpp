/*
 * Reads a PNG in phases: signature, header, allocation, palette, rows and a check of the indices.
 * The header and row phases are functions of their own, each with its own setjmp; they return
 * false after a libpng error, and ReadPng reports the message that the error callback kept. The
 * header comes before the allocation because the size and channel count are taken from it. The row
 * transformations must then produce exactly the layout that ChannelsOf predicted, as libpng writes
 * straight into the image's rows.
 */
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/png_errors.h"
#include "formats/png_format.h"

namespace tgaiff::tool {

namespace {

// Plain values, so a jump out of libpng has nothing to undo. The palette pointer refers to memory
// of the info struct and is valid only while the PngReader lives.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    bool transparency;
    png_colorp palette;
    int paletteEntries;
};

[[nodiscard]] bool ReadPngHeader(png_structp png, png_infop info, std::FILE *file, PngHeader *header) {
    // The direct call gives 0. An error in a libpng call below comes back here with 1, and the
    // function returns false.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    // ReadPng has already taken the 8 signature bytes from the stream, so libpng must not look for
    // them.
    png_set_sig_bytes(png, 8);
    // A larger image makes png_read_info fail, so the later casts of width and height to int32_t
    // cannot overflow.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colorType = png_get_color_type(png, info);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->palette = nullptr;
    header->paletteEntries = 0;
    if (header->colorType == PNG_COLOR_TYPE_PALETTE) {
        (void)png_get_PLTE(png, info, &header->palette, &header->paletteEntries);
    }
    return true;
}

// True when the transparency table of a colour-mapped image makes some entry
// less than opaque.
[[nodiscard]] bool HasTransparentEntry(png_structp png, png_infop info) {
    png_bytep alpha = nullptr;
    int entries = 0;
    if (png_get_tRNS(png, info, &alpha, &entries, nullptr) == 0 || alpha == nullptr) {
        return false;
    }
    // The table may be shorter than the palette. PNG defines the entries it leaves out as opaque,
    // so they need no look.
    for (int entry = 0; entry < entries; ++entry) {
        if (alpha[entry] != 255) {
            return true;
        }
    }
    return false;
}

[[nodiscard]] bool ReadPngRows(png_structp png, png_infop info, const PngHeader *header, png_bytepp rows,
                               Progress *progress) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    if (header->colorType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads indices of 1, 2 or 4 bits to one a byte with their values unchanged. The grey
        // expansion below would scale them, and they would point to other entries.
        png_set_packing(png);
    } else {
        // Scales as well as unpacks, which suits the image's default maxValue of 255: a 2-bit
        // sample of 2 becomes 170.
        png_set_expand_gray_1_2_4_to_8(png);
        if (header->transparency) {
            png_set_tRNS_to_alpha(png);
        }
    }
    // Reached with 16 bits only if reduceDepth was set, as ReadPng refuses the rest. Unscaled
    // samples would need twice the allocated row.
    if (header->bitDepth == 16) {
        png_set_scale_16(png);
    }
    // Gives 1 for a plain image and 7 for an interlaced one. Each pass adds pixels to the same
    // rows, so progress counts a row only in the last pass.
    const int passes = png_set_interlace_handling(png);
    // Puts the transformations into effect, so they must all be chosen before this call.
    png_read_update_info(png, info);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < header->height; ++y) {
            png_read_row(png, rows[y], nullptr);
            if (pass == passes - 1) {
                progress->Advance();
            }
        }
    }
    // Reads the chunks behind the pixels, so a file cut off there is still reported.
    png_read_end(png, nullptr);
    return true;
}

// Owns the two libpng structs and frees them on each way out of ReadPng. libpng keeps the address
// of errors_, so the object must stay where it was built.
class PngReader {
public:
    PngReader() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, OnPngError, OnPngWarning);
        // Null if either struct could not be made, so testing info_ alone is enough.
        info_ = png_ == nullptr ? nullptr : png_create_info_struct(png_);
    }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngErrors errors_{};
};

// Must match what ReadPngRows sets up. An RGB image with a transparent colour gets a fourth sample
// there; counting 3 here would let libpng write past the end of a row. Palette images keep one
// index a pixel, with or without transparency.
[[nodiscard]] int32_t ChannelsOf(const PngHeader &header) {
    switch (header.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return header.transparency ? 2 : 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return header.transparency ? 4 : 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

bool ReadPng(std::FILE *file, bool reduceDepth, Image &image, Progress &progress, Failure &failure) {
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return Fail(failure, "reading the PNG header", "not a PNG file (no PNG signature at the start)");
    }
    PngReader reader;
    if (reader.info_ == nullptr) {
        return Fail(failure, "reading the PNG header", "not enough memory");
    }
    PngHeader header{};
    if (!ReadPngHeader(reader.png_, reader.info_, file, &header)) {
        return Fail(failure, "reading the PNG header", reader.errors_.message);
    }
    if (header.bitDepth == 16 && !reduceDepth) {
        return Fail(failure, "reading the PNG header",
                    "its samples have 16 bits; --reduce-depth scales them to 8 bits");
    }
    if (!AllocateImage(image, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                       ChannelsOf(header), failure)) {
        return false;
    }
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (header.palette == nullptr || header.paletteEntries == 0) {
            return Fail(failure, "reading the PNG header", "a colour-mapped image without a palette");
        }
        for (int entry = 0; entry < header.paletteEntries; ++entry) {
            const png_color &color = header.palette[entry];
            image.palette.push_back(Rgb{color.red, color.green, color.blue});
        }
        // Keeps only the fact that some entry is not opaque; the alpha values themselves are not
        // stored.
        image.paletteHasAlpha = HasTransparentEntry(reader.png_, reader.info_);
    }
    progress.SetSteps(header.height);
    // Held here and not in ReadPngRows, where a jump out of libpng would skip the vector's
    // destructor.
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) {
        rows[y] = image.row(static_cast<int32_t>(y));
    }
    if (!ReadPngRows(reader.png_, reader.info_, &header, rows.data(), &progress)) {
        return Fail(failure, "reading the PNG pixels", reader.errors_.message);
    }
    // libpng passes indices as stored; one past the palette has no colour.
    if (image.isMapped()) {
        // ExpandPalette relies on this check. A 4-bit index can reach 15 while the palette has,
        // say, 10 entries, so 10 to 15 are refused.
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                if (image.row(y)[x] >= image.palette.size()) {
                    return Fail(failure, "reading the PNG pixels", "a pixel's index is past the palette");
                }
            }
        }
    }
    return true;
}

}  // namespace tgaiff::tool
