// Builds small TGA files in code, so each test shows its whole input.
#pragma once

#include <cstdint>
#include <vector>

namespace tgaiff::test {

struct TgaSpec {
    uint8_t imageType = 2;
    uint8_t pixelDepth = 24;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t descriptor = 0;
    uint8_t idLength = 0;  // the ID field is filled with 'I' bytes
    uint8_t colorMapType = 0;
    uint16_t mapFirstEntry = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    std::vector<uint8_t> map;     // colour-map bytes; zeros of the declared size when empty
    std::vector<uint8_t> pixels;  // pixel data or packets, appended as they are
};

[[nodiscard]] std::vector<uint8_t> BuildTga(const TgaSpec &spec);

}  // namespace tgaiff::test
