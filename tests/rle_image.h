// Random run-length images for the seeking tests, with where each row
// starts in the stream and every line read forward, and a reader of their
// lines as the file stores the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "memory_file.h"
#include "tga_builder.h"

namespace tgaiff::test {

struct RleImage {
    std::vector<uint8_t> file;
    PacketStream stream;
    std::vector<std::vector<uint8_t>> rows;  // every line, read forward from the first
    bool colorMapped = false;
    int32_t dataOffset = 18;

    // The file offset of the packet that `line` starts in.
    [[nodiscard]] int32_t RowStart(int32_t line) const {
        return dataOffset + static_cast<int32_t>(stream.rowStarts[static_cast<size_t>(line)]);
    }
};

// A random run-length image of 1 to `maxWidth` by 1 to 60 pixels, in any
// pixel order; an 8-bit one may be colour-mapped, and with `idField` any
// one may carry an image ID.
[[nodiscard]] RleImage MakeRleImage(std::mt19937 &random, uint8_t depth, int maxWidth, bool idField = false);

// A handle reading a file held in memory, lines in sample mode 0: the
// file's own pixel bytes.
struct RawLineReader {
    MemoryFile file;
    int32_t handle = 0;
    int32_t lineBytes = 0;

    explicit RawLineReader(const std::vector<uint8_t> &bytes);
    ~RawLineReader();
    RawLineReader(const RawLineReader &) = delete;
    RawLineReader &operator=(const RawLineReader &) = delete;
};

}  // namespace tgaiff::test
