#include "tga_builder.h"

#include <cstddef>

namespace tgaiff::test {

std::vector<uint8_t> BuildTga(const TgaSpec &spec) {
    auto lo = [](uint16_t value) { return static_cast<uint8_t>(value & 0xFF); };
    auto hi = [](uint16_t value) { return static_cast<uint8_t>(value >> 8); };
    std::vector<uint8_t> file = {spec.idLength,
                                 spec.colorMapType,
                                 spec.imageType,
                                 lo(spec.mapFirstEntry),
                                 hi(spec.mapFirstEntry),
                                 lo(spec.mapLength),
                                 hi(spec.mapLength),
                                 spec.mapEntryBits,
                                 0,
                                 0,
                                 0,
                                 0,
                                 lo(spec.width),
                                 hi(spec.width),
                                 lo(spec.height),
                                 hi(spec.height),
                                 spec.pixelDepth,
                                 spec.descriptor};
    file.insert(file.end(), spec.idLength, 'I');
    if (spec.colorMapType != 0) {
        if (spec.map.empty()) {
            file.insert(file.end(), static_cast<size_t>(spec.mapLength) * ((spec.mapEntryBits + 7) / 8), 0);
        } else {
            file.insert(file.end(), spec.map.begin(), spec.map.end());
        }
    }
    file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());
    return file;
}

}  // namespace tgaiff::test
