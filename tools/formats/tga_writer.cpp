/*
 * Writes an image as a TGA by describing it to the plug-in, opening a handle and sending settings,
 * colour map and rows through it. The order is fixed: sample mode and layout come first, then the
 * palette, then the lines, and last the close. TgaTarget owns the handle, so each early return in
 * WriteTgaImage still closes it. Only Finish reports the status of the close, which is why success
 * is decided there and not after the last line.
 */
#include "formats/tga_writer.h"

#include <cstring>

#include "files/host_file.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] IFFImageInfo DescribeForWriting(const Image &image, TgaPackets packets) {
    IFFImageInfo info{};
    info.width = image.width;
    info.height = image.height;
    // isMapped is asked first because a mapped image also has one sample a pixel and would
    // otherwise pass for grey. Channel counts other than 1, 2 and 4 fall through to RGB.
    info.colorType = image.isMapped()      ? IFF_COLOR_PALETTE
                     : image.channels == 1 ? IFF_COLOR_GRAY
                     : image.channels == 2 ? IFF_COLOR_GRAYALPHA
                     : image.channels == 4 ? IFF_COLOR_RGBA
                                           : IFF_COLOR_RGB;
    // Only RGB with maxValue 31 is described as 5-bit; WriteTgaImage reads this field back to
    // choose the sample mode.
    info.bitsPerSample = image.channels == 3 && image.maxValue == 31 ? 5 : 8;
    // Both packet rules are described as plain RLE here. ApplyLayout makes the further request for
    // compact packets, and kStandard needs none.
    info.compression = packets == TgaPackets::kNone ? IFF_COMPRESS_NONE : IFF_COMPRESS_RLE;
    return info;
}

// Closes the handle on every path; Finish reports the close.
class TgaTarget {
public:
    explicit TgaTarget(const Plugin &plugin) : plugin_(plugin) {}
    TgaTarget(const TgaTarget &) = delete;
    TgaTarget &operator=(const TgaTarget &) = delete;
    ~TgaTarget() {
        if (handle_ > 0) {
            (void)plugin_.close(handle_);
        }
    }
    // 0 until the open succeeds and again after Finish, which keeps the destructor from closing a
    // handle that doesn't exist or is already closed.
    int32_t handle_ = 0;

    [[nodiscard]] bool Finish(Failure &failure) {
        (void)TakeFileError();
        const int32_t status = plugin_.close(handle_);
        handle_ = 0;
        return status == IFF_OK || FailWithStatus(failure, "finishing the TGA file", status);
    }

private:
    const Plugin &plugin_;
};

// Spreads the entries into the full 768-byte host palette, entry 2 landing in bytes 6 to 8.
// Entries past the image's own stay black. The image may hold at most 256 entries, as the loop
// goes by the palette's size and not the buffer's.
[[nodiscard]] bool SendPalette(const Plugin &plugin, int32_t handle, const Image &image, Failure &failure) {
    uint8_t palette[kPaletteBytes] = {};
    for (size_t entry = 0; entry < image.palette.size(); ++entry) {
        palette[3 * entry] = image.palette[entry].red;
        palette[3 * entry + 1] = image.palette[entry].green;
        palette[3 * entry + 2] = image.palette[entry].blue;
    }
    (void)TakeFileError();
    const int32_t status = plugin.control(handle, IFFCTL_PALETTE, 0, 0, palette);
    return status == IFF_OK || FailWithStatus(failure, "writing the colour map", status);
}

// A control request whose failure leaves the file's bytes unknown: the file
// error it met is the one to tell.
[[nodiscard]] int32_t Control(const Plugin &plugin, int32_t handle, int32_t code, int32_t value, void *data) {
    (void)TakeFileError();
    return plugin.control(handle, code, value, 0, data);
}

// What the file holds besides its pixels, set before the colour map and the
// first line, as the plug-in takes it.
[[nodiscard]] bool ApplyLayout(const Plugin &plugin, int32_t handle, const Image &image,
                               const TgaLayout &layout, Failure &failure) {
    // Each request is made only when the layout departs from the default, so a plain file needs
    // none of them from the plug-in.
    if (layout.packets == TgaPackets::kCompact) {
        const int32_t status = Control(plugin, handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, nullptr);
        if (status != IFF_OK) {
            return FailWithControlStatus(failure, "choosing compact run-length packets", status);
        }
    }
    if (!layout.imageId.empty()) {
        uint8_t id[kMostImageIdBytes];
        // A longer ID is cut to its first 255 bytes without a failure: 300 bytes are stored as
        // 255.
        const size_t length = layout.imageId.size() < sizeof id ? layout.imageId.size() : sizeof id;
        std::memcpy(id, layout.imageId.data(), length);
        const int32_t status = Control(plugin, handle, IFFCTL_IMAGEID, static_cast<int32_t>(length), id);
        if (status != IFF_OK) {
            return FailWithControlStatus(failure, "writing the image ID field", status);
        }
    }
    if (layout.bottomUp) {
        const int32_t status = Control(plugin, handle, IFFCTL_BOTTOMUP, 1, nullptr);
        if (status != IFF_OK) {
            return FailWithControlStatus(failure, "storing the bottom row first", status);
        }
    }
    if (image.isMapped()) {
        const auto entries = static_cast<int32_t>(image.palette.size());
        const int32_t status = Control(plugin, handle, IFFCTL_MAPLENGTH, entries, nullptr);
        // A plug-in older than the request writes all 256 entries: the same picture, a longer map.
        if (status != IFF_OK && status != IFF_ERR_UNSUPPORTED) {
            return FailWithStatus(failure, "setting the colour map's length", status);
        }
    }
    return true;
}

}  // namespace

bool WriteTgaImage(const Plugin &plugin, const Image &image, const TgaLayout &layout,
                   const IFFFileProcs64 *procs, Progress &progress, Failure &failure) {
    IFFImageInfo info = DescribeForWriting(image, layout.packets);
    TgaTarget target(plugin);
    (void)TakeFileError();
    const int32_t result = plugin.open(procs, IFF_OPEN_WRITE | IFF_OPEN_PROCS64, &info);
    if (result <= 0) {
        return FailWithStatus(failure, "opening for writing", -result);
    }
    // Handed over at once, so that every return below closes the handle.
    target.handle_ = result;
    // Makes the plug-in take the samples as the 0 to 31 values the image holds. It has to be set
    // before the first line is sent.
    if (info.bitsPerSample == 5) {
        const int32_t status = plugin.control(result, IFFCTL_SAMPLEMODE, IFF_SAMPLES_UNSCALED, 0, nullptr);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "choosing 5-bit samples", status);
        }
    }
    if (!ApplyLayout(plugin, result, image, layout, failure)) {
        return false;
    }
    if (image.isMapped() && !SendPalette(plugin, result, image, failure)) {
        return false;
    }
    // Lines go in the order the file stores them: a bottom-up file's first is the bottom row.
    for (int32_t line = 0; line < image.height; ++line) {
        const int32_t y = layout.bottomUp ? image.height - 1 - line : line;
        (void)TakeFileError();
        const int32_t status = plugin.putLine(result, 1, image.row(y));
        if (status != IFF_OK) {
            return FailWithStatus(
                failure, "writing line " + std::to_string(line + 1) + " of " + std::to_string(image.height),
                status);
        }
        progress.Advance();
    }
    return target.Finish(failure);
}

}  // namespace tgaiff::tool
