/*
 * Supplies the writing tests with image descriptions, input bytes and a second reading of the
 * output. A test describes an image, opens a memory file for writing with that description and
 * feeds it rows built from fixed or random bytes. Afterwards it can cut the written bytes at an
 * offset and expand run-length packets with a decoder that works on plain byte vectors. The random
 * helpers draw from the caller's generator, so the order of calls decides which bytes come out.
 */
#include "write_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tgaiff::test {

IFFImageInfo WriteInfo(int32_t colorType, int32_t bitsPerSample, int32_t compression, int32_t width,
                       int32_t height) {
    IFFImageInfo info{};
    info.width = width;
    info.height = height;
    info.colorType = colorType;
    info.bitsPerSample = bitsPerSample;
    info.compression = compression;
    return info;
}

int32_t OpenForWriting(MemoryFile &file, IFFImageInfo info) {
    return OpenMemory(file, IFF_OPEN_WRITE, &info);
}

std::vector<uint8_t> Hex(const char *text) {
    std::vector<uint8_t> bytes;
    char *end = nullptr;
    // strtoul leaves `end` at `at` when it finds no number, which ends the loop at the end of the
    // text or at the first thing that is not hex. The spaces matter: "007EFF" is one number and
    // would be cut to the single byte FF.
    for (const char *at = text;; at = end) {
        const unsigned long value = std::strtoul(at, &end, 16);
        if (end == at) {
            return bytes;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
}

std::vector<uint8_t> Repeat(size_t count, const std::vector<uint8_t> &pixel) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto &part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

std::vector<uint8_t> RandomBytes(std::mt19937 &random, size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(byte(random));
    }
    return bytes;
}

std::vector<uint8_t> RunnyBytes(std::mt19937 &random, size_t count, size_t pixelBytes) {
    std::uniform_int_distribution<size_t> runLength(1, 140);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (size_t at = 0; at < count;) {
        // Of 1 to 140, 46 values divide by 3, so about a third of the steps draw a run and the
        // rest a single pixel. Runs can pass 128 pixels, the most one packet holds, so an encoder
        // has to split them.
        const size_t pixels = runLength(random) % 3 == 0 ? runLength(random) : 1;
        const size_t end = std::min(count, at + pixels * pixelBytes);
        for (size_t k = 0; k < pixelBytes && at + k < end; ++k) {
            bytes[at + k] = static_cast<uint8_t>(byte(random));
        }
        // Copying from one pixel back spreads the first pixel over the whole run. `pixelBytes`
        // must be at least 1, or `at` would never advance.
        for (size_t i = at + pixelBytes; i < end; ++i) {
            bytes[i] = bytes[i - pixelBytes];
        }
        at = end;
    }
    return bytes;
}

std::vector<uint8_t> DecodePackets(const std::vector<uint8_t> &packets, size_t pixelBytes) {
    std::vector<uint8_t> pixels;
    size_t at = 0;
    while (at < packets.size()) {
        const uint8_t header = packets[at++];
        // With 3-byte pixels, header 0x82 gives count 3 and takes 3 bytes, inserted three times;
        // 0x02 also gives count 3 but takes 9 bytes, inserted once.
        const size_t count = (header & 0x7Fu) + 1;
        const size_t take = (header & 0x80u) != 0 ? pixelBytes : count * pixelBytes;
        if (at + take > packets.size()) {
            ADD_FAILURE() << "packet at " << at - 1 << " runs past the end";
            return pixels;
        }
        for (size_t i = 0; i < ((header & 0x80u) != 0 ? count : 1); ++i) {
            pixels.insert(pixels.end(), packets.begin() + static_cast<ptrdiff_t>(at),
                          packets.begin() + static_cast<ptrdiff_t>(at + take));
        }
        at += take;
    }
    return pixels;
}

std::vector<uint8_t> BytesFrom(const MemoryFile &file, size_t offset) {
    if (offset > file.bytes.size()) {
        return {};
    }
    return {file.bytes.begin() + static_cast<ptrdiff_t>(offset), file.bytes.end()};
}

}  // namespace tgaiff::test
