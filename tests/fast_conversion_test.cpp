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

// Every layout the reader delivers; the writer packs those of RGB and grey.
const Layout kLayouts[] = {
    {"8 bits", 8, IFF_COLOR_GRAY, IFF_SAMPLES_REPLICATED, 1, 1, true},
    {"16 bits raw", 16, IFF_COLOR_RGB, IFF_SAMPLES_RAW, 2, 2, true},
    {"16 bits unscaled", 16, IFF_COLOR_RGB, IFF_SAMPLES_UNSCALED, 2, 3, false},
    {"16 bits shifted", 16, IFF_COLOR_RGB, IFF_SAMPLES_SHIFTED, 2, 3, false},
    {"16 bits replicated", 16, IFF_COLOR_RGB, IFF_SAMPLES_REPLICATED, 2, 3, false},
    {"16 bits grey and alpha", 16, IFF_COLOR_RGBA, IFF_SAMPLES_REPLICATED, 2, 4, false},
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
                continue;  // grey with alpha is read only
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

}  // namespace
}  // namespace tgaiff::test
