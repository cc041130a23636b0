// The vector row conversions against the portable ones: random rows of
// every width up to a few blocks and some long ones, every layout, sample
// mode and pixel order, reading and writing. Each level the processor runs
// must give exactly the portable bytes and write nothing past the row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/handle.h"
#include "platform/cpu_features.h"
#include "read/unpack_row.h"
#include "write/pack_row.h"

namespace tgaiff::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSeed = 31337;
constexpr uint8_t kPoison = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Layout {
    const char *name;
    int32_t bitsPerPixel;
    int32_t colorType;
    int32_t sampleMode;
    int32_t fileBytes;  // per pixel
    int32_t hostBytes;  // per pixel
    bool copied;        // the portable code is a plain copy in stored order
};

// Every layout the reader delivers, and the writer's grey with alpha; the
// writer packs those of RGB and grey as well.
const Layout kLayouts[] = {
    {"8 bits", 8, IFF_COLOR_GRAY, IFF_SAMPLES_REPLICATED, 1, 1, true},
    {"16 bits raw", 16, IFF_COLOR_RGB, IFF_SAMPLES_RAW, 2, 2, true},
    {"16 bits unscaled", 16, IFF_COLOR_RGB, IFF_SAMPLES_UNSCALED, 2, 3, false},
    {"16 bits shifted", 16, IFF_COLOR_RGB, IFF_SAMPLES_SHIFTED, 2, 3, false},
    {"16 bits replicated", 16, IFF_COLOR_RGB, IFF_SAMPLES_REPLICATED, 2, 3, false},
    {"16 bits scaled", 16, IFF_COLOR_RGB, IFF_SAMPLES_SCALED, 2, 3, false},
    {"16 bits grey and alpha", 16, IFF_COLOR_RGBA, IFF_SAMPLES_REPLICATED, 2, 4, false},
    {"16 bits grey and alpha written", 16, IFF_COLOR_GRAYALPHA, IFF_SAMPLES_REPLICATED, 2, 2, true},
    {"24 bits", 24, IFF_COLOR_RGB, IFF_SAMPLES_REPLICATED, 3, 3, false},
    {"32 bits", 32, IFF_COLOR_RGBA, IFF_SAMPLES_REPLICATED, 4, 4, false},
};

std::vector<int32_t> Widths(std::mt19937 &random) {
    std::vector<int32_t> widths;
    for (int32_t width = 1; width <= 70; ++width) {
        widths.push_back(width);
    }
    for (int i = 0; i < 10; ++i) {
        widths.push_back(std::uniform_int_distribution<int32_t>(71, 5000)(random));
    }
    widths.push_back(65535);
    return widths;
}

Bytes RandomBytes(std::mt19937 &random, size_t count) {
    Bytes bytes(count);
    for (uint8_t &byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// The levels above the portable code that this processor runs.
std::vector<SimdLevel> FastLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::kSsse3, SimdLevel::kAvx2}) {
        if (level <= PlatformSimdLevel()) {
            levels.push_back(level);
        }
    }
    return levels;
}

IFFHandle HandleFor(const Layout &layout, int32_t width, int32_t leftToRight) {
    IFFHandle handle{};
    handle.bitsPerPixel = layout.bitsPerPixel;
    handle.colorType = layout.colorType;
    handle.sampleMode = layout.sampleMode;
    handle.width = width;
    handle.leftToRight = leftToRight;
    handle.fileRowBytes = width * layout.fileBytes;
    return handle;
}

// Converts `row` with `conversion` into a poisoned line with guard bytes.
Bytes Unpack(RowConversion conversion, const Bytes &row, int32_t width, size_t lineBytes) {
    Bytes line(lineBytes + kGuardBytes, kPoison);
    conversion(row.data(), line.data(), width);
    return line;
}

TEST(FastConversionTest, VectorReadingConversionsGiveThePortableBytes) {
    const std::vector<SimdLevel> levels = FastLevels();
    if (levels.empty()) {
        GTEST_SKIP() << "this processor runs the portable code only";
    }
    std::mt19937 random(kSeed);
    for (SimdLevel level : levels) {
        for (const Layout &layout : kLayouts) {
            if (layout.colorType == IFF_COLOR_GRAYALPHA) {
                continue;  // read as RGBA
            }
            for (int32_t leftToRight : {1, 0}) {
                SCOPED_TRACE(testing::Message() << "level " << int(level) << ", " << layout.name
                                                << (leftToRight != 0 ? "" : ", right to left"));
                const RowConversion portable =
                    RowConversionFor(HandleFor(layout, 1, leftToRight), SimdLevel::kPortable);
                const RowConversion fast = RowConversionFor(HandleFor(layout, 1, leftToRight), level);
                if (!(layout.copied && leftToRight != 0)) {
                    EXPECT_NE(fast, portable) << "a vector conversion exists";
                }
                for (int32_t width : Widths(random)) {
                    // The row exactly as large as its pixels, so that the
                    // sanitizers see any read past it.
                    const Bytes row = RandomBytes(random, static_cast<size_t>(width) * layout.fileBytes);
                    const size_t lineBytes = static_cast<size_t>(width) * layout.hostBytes;
                    const Bytes expected = Unpack(portable, row, width, lineBytes);
                    ASSERT_EQ(Unpack(fast, row, width, lineBytes), expected) << "width " << width;
                    ASSERT_EQ(expected[lineBytes], kPoison);
                }
            }
        }
    }
}

TEST(FastConversionTest, VectorWritingConversionsGiveThePortableBytes) {
    const std::vector<SimdLevel> levels = FastLevels();
    if (levels.empty()) {
        GTEST_SKIP() << "this processor runs the portable code only";
    }
    std::mt19937 random(kSeed + 1);
    for (SimdLevel level : levels) {
        for (const Layout &layout : kLayouts) {
            if (layout.colorType == IFF_COLOR_RGBA && layout.bitsPerPixel == 16) {
                continue;  // grey with alpha is written from two bytes a pixel
            }
            SCOPED_TRACE(testing::Message() << "level " << int(level) << ", " << layout.name);
            const RowConversion portable = RowPackingFor(HandleFor(layout, 1, 1), SimdLevel::kPortable);
            const RowConversion fast = RowPackingFor(HandleFor(layout, 1, 1), level);
            if (!layout.copied) {
                EXPECT_NE(fast, portable) << "a vector conversion exists";
            }
            for (int32_t width : Widths(random)) {
                const Bytes line = RandomBytes(random, static_cast<size_t>(width) * layout.hostBytes);
                const size_t rowBytes = static_cast<size_t>(width) * layout.fileBytes;
                Bytes expected(rowBytes + kGuardBytes, kPoison);
                Bytes got(rowBytes + kGuardBytes, kPoison);
                portable(line.data(), expected.data(), width);
                fast(line.data(), got.data(), width);
                ASSERT_EQ(got, expected) << "width " << width;
                ASSERT_EQ(expected[rowBytes], kPoison);
            }
        }
    }
}

// The exact quotients, rounded to the nearest; neither ever falls halfway.
uint8_t Widened(uint32_t value) {
    return static_cast<uint8_t>((2 * value * 255 + 31) / 62);
}
uint32_t Narrowed(uint32_t sample) {
    return (2 * sample * 31 + 255) / 510;
}

std::vector<SimdLevel> EveryLevel() {
    std::vector<SimdLevel> levels = FastLevels();
    levels.insert(levels.begin(), SimdLevel::kPortable);
    return levels;
}

// Every 15-bit word read in the scaled mode, in both pixel orders, gives
// v x 255 / 31 rounded for each field, and every byte written in it
// s x 31 / 255 rounded; writing what was read gives the words back.
TEST(FastConversionTest, ScaledModeGivesTheExactQuotientsAtEveryLevel) {
    const Layout scaled = {"16 bits scaled", 16, IFF_COLOR_RGB, IFF_SAMPLES_SCALED, 2, 3, false};
    constexpr int32_t kWords = 0x8000;
    Bytes row;
    for (uint32_t word = 0; word < kWords; ++word) {
        row.insert(row.end(), {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
    }
    // Each of the three samples takes every byte value, each in another order.
    constexpr int32_t kSamples = 256;
    Bytes samples;
    for (uint32_t s = 0; s < kSamples; ++s) {
        samples.insert(samples.end(),
                       {static_cast<uint8_t>(s), static_cast<uint8_t>(255 - s), static_cast<uint8_t>(s * 7)});
    }
    for (SimdLevel level : EveryLevel()) {
        SCOPED_TRACE(testing::Message() << "level " << int(level));
        for (int32_t leftToRight : {1, 0}) {
            const RowConversion unpack = RowConversionFor(HandleFor(scaled, kWords, leftToRight), level);
            const Bytes line = Unpack(unpack, row, kWords, 3 * size_t{kWords});
            for (uint32_t word = 0; word < kWords; ++word) {
                const uint32_t at = 3 * (leftToRight != 0 ? word : kWords - 1 - word);
                ASSERT_EQ(line[at], Widened((word >> 10) & 31)) << "word " << word;
                ASSERT_EQ(line[at + 1], Widened((word >> 5) & 31)) << "word " << word;
                ASSERT_EQ(line[at + 2], Widened(word & 31)) << "word " << word;
            }
            if (leftToRight == 0) {
                continue;
            }
            const RowConversion pack = RowPackingFor(HandleFor(scaled, kWords, 1), level);
            Bytes again(row.size() + kGuardBytes, kPoison);
            pack(line.data(), again.data(), kWords);
            ASSERT_EQ(Bytes(again.begin(), again.begin() + static_cast<ptrdiff_t>(row.size())), row);
            ASSERT_EQ(again[row.size()], kPoison);
        }
        const RowConversion pack = RowPackingFor(HandleFor(scaled, kSamples, 1), level);
        Bytes words(2 * size_t{kSamples});
        pack(samples.data(), words.data(), kSamples);
        for (uint32_t s = 0; s < kSamples; ++s) {
            const uint32_t word = words[2 * s] | (words[2 * s + 1] << 8);
            ASSERT_EQ(word, (Narrowed(s) << 10) | (Narrowed(255 - s) << 5) | Narrowed((s * 7) & 255))
                << "sample " << s;
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
