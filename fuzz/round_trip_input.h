// The input of the round-trip fuzz target, shared with the seed-corpus
// program that writes examples of it.
//
//   byte 0       what is written (% 6): grey, colour-mapped, RGB of 5-bit
//                samples (16-bit pixels), RGB of 8-bit samples (24-bit
//                pixels), RGBA (32-bit pixels), grey with alpha (16-bit
//                pixels)
//   byte 1       compression code (% 3): 0, 1 or 2
//   byte 2       sample mode (% 5)
//   bytes 3, 4   width - 1 (% 300), little-endian
//   bytes 5, 6   height - 1 (% 300), little-endian; at most 4096 pixels in all
//   byte 7       bits 0-2: lines per call - 1; bits 3-4: palette sent never,
//                before the lines, between them or before and after; bit 5:
//                uncompressed rows written last row first; bit 6: compact
//                run-length packets asked for
//   the rest     the palette (768 bytes, colour-mapped only) and then the
//                host lines, taken from the start again when they run out
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgaiff::fuzz {

enum class WrittenKind : uint8_t { Gray, Palette, Rgb16, Rgb24, Rgba32, GrayAlpha };
enum class PaletteTiming : uint8_t { Never, Before, Between, BeforeAndAfter };

struct RoundTripInput {
    WrittenKind kind = WrittenKind::Gray;
    int32_t compression = 0;
    int32_t sampleMode = 0;
    int32_t width = 1;
    int32_t height = 1;
    uint32_t linesPerCall = 1;
    PaletteTiming paletteTiming = PaletteTiming::Never;
    bool lastRowFirst = false;
    bool compactPackets = false;
    std::vector<uint8_t> source;  // palette and pixel bytes, repeated as needed
};

inline constexpr size_t kRoundTripHeaderBytes = 8;
inline constexpr int32_t kRoundTripLargestSide = 300;
inline constexpr int32_t kRoundTripMostPixels = 4096;

[[nodiscard]] inline RoundTripInput DecodeRoundTripInput(const uint8_t *data, size_t size) {
    uint8_t header[kRoundTripHeaderBytes] = {};
    for (size_t i = 0; i < kRoundTripHeaderBytes && i < size; ++i) {
        header[i] = data[i];
    }
    RoundTripInput input;
    input.kind = static_cast<WrittenKind>(header[0] % 6);
    input.compression = header[1] % 3;
    input.sampleMode = header[2] % 5;
    input.width = 1 + (header[3] | (header[4] << 8)) % kRoundTripLargestSide;
    input.height = 1 + (header[5] | (header[6] << 8)) % kRoundTripLargestSide;
    if (input.width * input.height > kRoundTripMostPixels) {
        input.height = kRoundTripMostPixels / input.width;
    }
    input.linesPerCall = 1 + (header[7] & 7u);
    input.paletteTiming = static_cast<PaletteTiming>((header[7] >> 3) & 3u);
    input.lastRowFirst = (header[7] & 0x20u) != 0;
    input.compactPackets = (header[7] & 0x40u) != 0;
    if (size > kRoundTripHeaderBytes) {
        input.source.assign(data + kRoundTripHeaderBytes, data + size);
    }
    return input;
}

[[nodiscard]] inline std::vector<uint8_t> EncodeRoundTripInput(const RoundTripInput &input) {
    const auto widthCode = static_cast<uint32_t>(input.width - 1);
    const auto heightCode = static_cast<uint32_t>(input.height - 1);
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(input.kind),
        static_cast<uint8_t>(input.compression),
        static_cast<uint8_t>(input.sampleMode),
        static_cast<uint8_t>(widthCode & 0xFF),
        static_cast<uint8_t>(widthCode >> 8),
        static_cast<uint8_t>(heightCode & 0xFF),
        static_cast<uint8_t>(heightCode >> 8),
        static_cast<uint8_t>((input.linesPerCall - 1) | (static_cast<uint32_t>(input.paletteTiming) << 3) |
                             (input.lastRowFirst ? 0x20u : 0u) | (input.compactPackets ? 0x40u : 0u)),
    };
    bytes.insert(bytes.end(), input.source.begin(), input.source.end());
    return bytes;
}

}  // namespace tgaiff::fuzz
