// A TGA file opened for reading through the plug-in, line by line in the
// order the file stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/failure.h"
#include "files/memory_file.h"
#include "plugin/plugin.h"
#include "tgaiff.h"

namespace tgaiff::tool {

// Where a TGA file is read from: a named file, or (with `bytes`) a file held
// in memory, such as standard input.
struct TgaInput {
    const char *path = nullptr;
    const std::vector<uint8_t> *bytes = nullptr;
};

// The host palette: 256 entries of red, green, blue.
constexpr size_t kPaletteBytes = 768;
// The TGA header, and the TGA 2.0 extension area.
constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kExtensionBytes = 495;

class TgaSource {
public:
    explicit TgaSource(const Plugin &plugin) : plugin_(plugin) {}
    TgaSource(const TgaSource &) = delete;
    TgaSource &operator=(const TgaSource &) = delete;
    ~TgaSource();

    // Opens `path` and learns its description. 16-bit pixels come as their
    // exact 5-bit samples (sample mode 1), one byte each.
    [[nodiscard]] bool Open(const char *path, Failure &failure);
    // The same for a file held in memory (standard input), which must outlive the source.
    [[nodiscard]] bool OpenBytes(const std::vector<uint8_t> &bytes, Failure &failure);
    // Opens a command's operand: a file, or with "-" standard input, read
    // whole into `held`, which must outlive the source. A folder, and a file
    // that holds a PNG or Netpbm image, are refused in words that say so.
    [[nodiscard]] bool OpenOperand(const std::string &operand, std::vector<uint8_t> &held, Failure &failure);
    [[nodiscard]] bool Open(const TgaInput &input, Failure &failure) {
        return input.bytes != nullptr ? OpenBytes(*input.bytes, failure) : Open(input.path, failure);
    }

    [[nodiscard]] const IFFImageInfo &info() const { return info_; }
    // Bytes of one line, from the description (the plug-in reports only 16 bits of it).
    [[nodiscard]] size_t lineBytes() const { return lineBytes_; }
    // Samples a line holds for each pixel: 1, 3 or 4.
    [[nodiscard]] int32_t samplesPerPixel() const;

    // The plug-in's status for the palette request; the palette on IFF_OK.
    [[nodiscard]] int32_t ReadPalette(uint8_t (&palette)[kPaletteBytes]);
    // The palette size the plug-in reports, in bytes, or the negated status.
    [[nodiscard]] int32_t QueryPaletteBytes();

    // The file's own fields, each with the plug-in's status for its request.
    // The 18 header bytes as the file stores them.
    [[nodiscard]] int32_t ReadHeader(uint8_t (&header)[kTgaHeaderBytes]);
    // The image ID field, 0 to 255 bytes.
    [[nodiscard]] int32_t ReadImageId(std::string &id);
    // The TGA 2.0 extension area; `present` false when the file has none.
    [[nodiscard]] int32_t ReadExtension(uint8_t (&area)[kExtensionBytes], bool &present);

    // The next stored line into `line` (lineBytes() bytes). A file that ends
    // early is told as such; truncated() then says so.
    [[nodiscard]] bool ReadLine(uint8_t *line, Failure &failure);
    [[nodiscard]] bool truncated() const { return truncated_; }
    // Stored lines delivered so far.
    [[nodiscard]] int32_t linesRead() const { return nextLine_; }

    // Ends the handle; the close's status counts, as a failed close may hide a failed read.
    [[nodiscard]] bool Close(Failure &failure);

private:
    [[nodiscard]] bool OpenThrough(const IFFFileProcs64 *procs, Failure &failure);

    const Plugin &plugin_;
    MemoryFile memory_{};
    int32_t handle_ = 0;
    IFFImageInfo info_{};
    size_t lineBytes_ = 0;
    int32_t nextLine_ = 0;
    bool truncated_ = false;
};

}  // namespace tgaiff::tool
