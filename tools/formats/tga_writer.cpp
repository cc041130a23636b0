#include "formats/tga_writer.h"

#include "files/host_file.h"
#include "formats/tga_source.h"

namespace tgaiff::tool {

namespace {

[[nodiscard]] IFFImageInfo DescribeForWriting(const Image &image, TgaPackets packets) {
    IFFImageInfo info{};
    info.width = image.width;
    info.height = image.height;
    info.colorType = image.isMapped()      ? IFF_COLOR_PALETTE
                     : image.channels == 1 ? IFF_COLOR_GRAY
                     : image.channels == 2 ? IFF_COLOR_GRAYALPHA
                     : image.channels == 4 ? IFF_COLOR_RGBA
                                           : IFF_COLOR_RGB;
    info.bitsPerSample = image.channels == 3 && image.maxValue == 31 ? 5 : 8;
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

}  // namespace

bool WriteTgaImage(const Plugin &plugin, const Image &image, TgaPackets packets, const IFFFileProcs64 *procs,
                   Progress &progress, Failure &failure) {
    IFFImageInfo info = DescribeForWriting(image, packets);
    TgaTarget target(plugin);
    (void)TakeFileError();
    const int32_t result = plugin.open(procs, IFF_OPEN_WRITE | IFF_OPEN_PROCS64, &info);
    if (result <= 0) {
        return FailWithStatus(failure, "opening for writing", -result);
    }
    target.handle_ = result;
    if (info.bitsPerSample == 5) {
        const int32_t status = plugin.control(result, IFFCTL_SAMPLEMODE, IFF_SAMPLES_UNSCALED, 0, nullptr);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "choosing 5-bit samples", status);
        }
    }
    if (packets == TgaPackets::kCompact) {
        const int32_t status = plugin.control(result, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, nullptr);
        if (status != IFF_OK) {
            return FailWithStatus(failure, "choosing compact run-length packets", status);
        }
    }
    if (image.isMapped() && !SendPalette(plugin, result, image, failure)) {
        return false;
    }
    for (int32_t y = 0; y < image.height; ++y) {
        (void)TakeFileError();
        const int32_t status = plugin.putLine(result, 1, image.row(y));
        if (status != IFF_OK) {
            return FailWithStatus(
                failure, "writing line " + std::to_string(y + 1) + " of " + std::to_string(image.height),
                status);
        }
        progress.Advance();
    }
    return target.Finish(failure);
}

}  // namespace tgaiff::tool
