// Compiled with -mavx2, this file includes no inline code that other files
// compile too: the linker keeps one copy of such code, which could be this
// file's AVX2 one, and other files' callers would run it on any processor.
// Everything here is intrinsics and functions of this file alone.
#include "read/rle_decode_avx2.h"

#if TGAIFF_X86_SIMD && TGAIFF_AVX2_CODE

#ifndef __AVX2__
#error "rle_decode_avx2.cpp is compiled for AVX2 alone (-mavx2)"
#endif

#include <immintrin.h>

#include <cstddef>

namespace tgaiff {

namespace {

constexpr std::ptrdiff_t kBlockBytes = 128;
static_assert(kBlockBytes == 4 * std::ptrdiff_t{sizeof(__m256i)}, "a block is four registers");
constexpr uint8_t kRunBit = 0x80;

// The pixels of a packet, from its header.
[[gnu::always_inline]] inline int32_t PixelsOf(uint8_t header) {
    return (header & 0x7F) + 1;
}

// A run of 1-byte pixels takes two bytes, a raw packet its header and one
// byte a pixel; a raw packet's header is its pixel count minus 1.
[[gnu::always_inline]] inline std::ptrdiff_t BytesOf(uint8_t header) {
    return (header & kRunBit) != 0 ? 2 : 2 + std::ptrdiff_t{header};
}

// Writes the block of the packet at `packet` to `to`: 128 copies of a
// run's value, or a raw packet's values and the bytes after them, which
// later packets overwrite. The kind is chosen by a mask, not a branch.
// The blend takes bit 7 of each mask byte: the header's run bit. Written
// out, as the compiler keeps the loop otherwise.
[[gnu::always_inline]] inline void WriteBlock(uint8_t *to, const uint8_t *packet) {
    const __m256i spread = _mm256_set1_epi8(static_cast<char>(packet[1]));
    const __m256i run = _mm256_set1_epi8(static_cast<char>(packet[0]));
    const auto *from = reinterpret_cast<const __m256i *>(packet + 1);
    auto *into = reinterpret_cast<__m256i *>(to);
    _mm256_storeu_si256(into, _mm256_blendv_epi8(_mm256_loadu_si256(from), spread, run));
    _mm256_storeu_si256(into + 1, _mm256_blendv_epi8(_mm256_loadu_si256(from + 1), spread, run));
    _mm256_storeu_si256(into + 2, _mm256_blendv_epi8(_mm256_loadu_si256(from + 2), spread, run));
    _mm256_storeu_si256(into + 3, _mm256_blendv_epi8(_mm256_loadu_si256(from + 3), spread, run));
}

// A run of up to 32 pixels needs one register of its value. Whether a
// packet is such a run is as predictable as the picture's packets are
// alike: the rows that come here are those of long packets, whose runs
// are short in noisy pictures and long in flat ones.
[[gnu::always_inline]] inline void WritePacket(uint8_t *to, const uint8_t *packet) {
    constexpr uint8_t kRunsOf32 = kRunBit + 32;
    if (packet[0] >= kRunBit && packet[0] < kRunsOf32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm256_set1_epi8(static_cast<char>(packet[1])));
    } else {
        WriteBlock(to, packet);
    }
}

}  // namespace

BytePacketsDecoded DecodeBytePacketsAvx2(const uint8_t *packets, int32_t validBytes, uint8_t *row,
                                         int32_t remaining) {
    const int32_t pixelsBefore = remaining;
    std::ptrdiff_t at = 0;
    uint8_t *to = row;
    int32_t count = 0;
    // Each packet's header waits for the length of the one before. After a
    // packet of two bytes, a run or a raw packet of one pixel, the next
    // header's place is known at once: such a packet and the one after it
    // are taken in one step, whose end waits only for the second header. A
    // noisy grey row's runs of two and long raw packets alternate, so this
    // takes them in about half the steps.
    const std::ptrdiff_t lastPair = std::ptrdiff_t{validBytes} - (2 + 1 + kBlockBytes);
    while (at <= lastPair && remaining >= 2 * kBlockBytes) {
        const uint8_t first = packets[at];
        WritePacket(to, packets + at);
        const int32_t firstPixels = PixelsOf(first);
        if (BytesOf(first) == 2) {
            const uint8_t second = packets[at + 2];
            WritePacket(to + firstPixels, packets + at + 2);
            const int32_t pixels = firstPixels + PixelsOf(second);
            at += 2 + BytesOf(second);
            to += pixels;
            remaining -= pixels;
            count += 2;
        } else {
            at += BytesOf(first);
            to += firstPixels;
            remaining -= firstPixels;
            count += 1;
        }
    }
    // Toward the row's end, one packet a step while a block fits.
    const std::ptrdiff_t lastSingle = std::ptrdiff_t{validBytes} - (1 + kBlockBytes);
    while (at <= lastSingle && remaining >= kBlockBytes) {
        const uint8_t header = packets[at];
        WritePacket(to, packets + at);
        const int32_t pixels = PixelsOf(header);
        at += BytesOf(header);
        to += pixels;
        remaining -= pixels;
        count += 1;
    }
    return BytePacketsDecoded{static_cast<int32_t>(at), pixelsBefore - remaining, count};
}

}  // namespace tgaiff

#endif
