// Shared ground of the writing tests: descriptions, byte strings written as
// hex, random contents and the TGA run-length format seen from the outside.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "memory_file.h"
#include "tgaiff.h"

namespace tgaiff::test {

[[nodiscard]] IFFImageInfo WriteInfo(int32_t colorType, int32_t bitsPerSample, int32_t compression,
                                     int32_t width, int32_t height = 1);

// Opens `file` for writing with `info`; the handle, or the negated status.
[[nodiscard]] int32_t OpenForWriting(MemoryFile &file, IFFImageInfo info);

// "00 7E FF" as bytes.
[[nodiscard]] std::vector<uint8_t> Hex(const char *text);

// `count` copies of `pixel`, one after another.
[[nodiscard]] std::vector<uint8_t> Repeat(size_t count, const std::vector<uint8_t> &pixel);

[[nodiscard]] std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

[[nodiscard]] std::vector<uint8_t> RandomBytes(std::mt19937 &random, size_t count);

// Bytes that repeat in runs of random length, so run-length rows get both
// kinds of packet.
[[nodiscard]] std::vector<uint8_t> RunnyBytes(std::mt19937 &random, size_t count, size_t pixelBytes);

// Decodes TGA run-length packets (header bit 7 run, low 7 bits count - 1) of
// `pixelBytes`-byte pixels; fails the test on packets that run past the end.
[[nodiscard]] std::vector<uint8_t> DecodePackets(const std::vector<uint8_t> &packets, size_t pixelBytes);

// The bytes from `offset` on.
[[nodiscard]] std::vector<uint8_t> BytesFrom(const MemoryFile &file, size_t offset);

}  // namespace tgaiff::test
