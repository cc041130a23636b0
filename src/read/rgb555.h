// The 16-bit TGA pixel: a little-endian word with the attribute bit in bit
// 15 and red, green and blue in three 5-bit fields below it. Colour-map
// entries of 15 and 16 bits share the layout.
#pragma once

#include <cstdint>

namespace tgaiff {

[[nodiscard]] constexpr uint32_t Word16(const uint8_t *pixel) {
    return static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8);
}

[[nodiscard]] constexpr uint8_t Red5(uint32_t word) {
    return static_cast<uint8_t>((word >> 10) & 31);
}
[[nodiscard]] constexpr uint8_t Green5(uint32_t word) {
    return static_cast<uint8_t>((word >> 5) & 31);
}
[[nodiscard]] constexpr uint8_t Blue5(uint32_t word) {
    return static_cast<uint8_t>(word & 31);
}

// A 5-bit value as it is, 0 to 31.
[[nodiscard]] constexpr uint8_t Unscaled5(uint8_t value) {
    return value;
}

// A 5-bit value in the top five bits of a byte.
[[nodiscard]] constexpr uint8_t Shifted5(uint8_t value) {
    return static_cast<uint8_t>(value << 3);
}

// The shifted value with its top two bits repeated below, so 31 reads 251.
[[nodiscard]] constexpr uint8_t Replicated5(uint8_t value) {
    return static_cast<uint8_t>((value << 3) | (value >> 3));
}

}  // namespace tgaiff
