// Properties of line reading over random images: a random packet stream
// decodes to the same lines as the uncompressed file of the same pixels,
// seeks in random order give the lines of sequential reading, and palette
// reads between lines change none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class ReadPropertyTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

// One generator seeded with this value drives every choice, so a run can be repeated and a failure
// names its case. The standard fixes the numbers of mt19937 but not those of
// uniform_int_distribution or shuffle, so another standard library may produce other images from
// the same seed.
constexpr uint32_t kSeed = 20240611;
constexpr int kCasesPerDepth = 40;

// Both bounds can be drawn.
int RandomIn(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

struct RandomImage {
    Bytes plain;   // the pixels as uncompressed rows
    Bytes packed;  // the same pixels as a random packet stream
    int32_t sampleMode;
    bool colorMapped;
};

// The draws are taken in a fixed order from the shared generator, so adding, removing or moving
// one changes the rest of this image and every later case.
RandomImage MakeImage(std::mt19937 &random, uint8_t depth) {
    TgaSpec spec;
    spec.pixelDepth = depth;
    spec.width = static_cast<uint16_t>(RandomIn(random, 1, 300));
    spec.height = static_cast<uint16_t>(RandomIn(random, 1, 40));
    // The values 0 to 3 land in bits 4 and 5, the two origin bits of a TGA descriptor, so all four
    // corners occur.
    spec.descriptor = static_cast<uint8_t>(RandomIn(random, 0, 3) << 4);
    // An ID field of 0 or 5 bytes, which shifts the map and the pixels behind it.
    spec.idLength = static_cast<uint8_t>(RandomIn(random, 0, 1) * 5);
    // 8 bits: grey or colour-mapped; 16 bits: RGB or grey with alpha.
    const bool other = RandomIn(random, 0, 1) == 1;
    // 24 and 32 bits get type 2 whatever was drawn.
    spec.imageType = depth == 8 ? (other ? 1 : 3) : (depth == 16 && other ? 3 : 2);
    if (spec.imageType == 1) {
        spec.colorMapType = 1;
        spec.mapEntryBits = 24;
        // First entry and length are drawn apart and can pass the end of the palette: 20 + 256 =
        // 276 leaves 20 entries without a place.
        spec.mapFirstEntry = static_cast<uint16_t>(RandomIn(random, 0, 20));
        spec.mapLength = static_cast<uint16_t>(RandomIn(random, 1, 256));
        spec.map = RandomPixels(spec.mapLength, 3, random);
    }
    const int pixelBytes = depth / 8;
    const Bytes pixels = RandomPixels(static_cast<size_t>(spec.width) * spec.height, pixelBytes, random);
    RandomImage image;
    image.sampleMode = RandomIn(random, 0, 3);
    image.colorMapped = spec.imageType == 1;
    spec.pixels = pixels;
    image.plain = BuildTga(spec);
    // The run-length types lie 8 above the plain ones: 1 becomes 9, 2 becomes 10 and 3 becomes 11.
    // Everything else in the header stays the same for both files.
    spec.imageType = static_cast<uint8_t>(spec.imageType + 8);
    spec.pixels = EncodeRandomPackets(pixels, pixelBytes, spec.width, random).packets;
    image.packed = BuildTga(spec);
    return image;
}

// Ties a handle to the file it reads from. The destructor body runs before the members are
// destroyed, so the handle is closed while its file still exists.
struct Reader {
    MemoryFile file;
    int32_t handle = 0;
    int32_t lineBytes = 0;

    Reader(const Bytes &bytes, int32_t sampleMode) : file(bytes) {
        // Google Test's ASSERT_ macros cannot be used in a constructor or destructor, so a failed
        // open is reported and the remaining steps still run.
        handle = OpenForReading(file);
        EXPECT_GT(handle, 0);
        EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr), IFF_OK);
        lineBytes = LineBytesOf(handle);
    }
    ~Reader() { EXPECT_EQ(IFFClose(handle), IFF_OK); }
};

// Reads the whole image in calls of random counts.
void ExpectReadInChunks(const Bytes &bytes, int32_t sampleMode, const Rows &expected, std::mt19937 &random) {
    Reader reader(bytes, sampleMode);
    size_t row = 0;
    while (row < expected.size()) {
        // The count is cut to the rows left, so with 2 rows to go a draw of 5 becomes 2 and the
        // call must succeed in full.
        const auto count =
            static_cast<uint32_t>(std::min<size_t>(RandomIn(random, 1, 5), expected.size() - row));
        Lines lines = GetLines(reader.handle, count, reader.lineBytes);
        ASSERT_EQ(lines.status, IFF_OK) << "row " << row;
        ASSERT_TRUE(lines.guardIntact);
        for (uint32_t i = 0; i < count; ++i, ++row) {
            const auto first = lines.bytes.begin() + static_cast<ptrdiff_t>(i) * reader.lineBytes;
            ASSERT_EQ(Bytes(first, first + reader.lineBytes), expected[row]) << "row " << row;
        }
    }
    // All rows are delivered by now, so one more line has to fail.
    EXPECT_EQ(GetLines(reader.handle, 1, reader.lineBytes).status, IFF_ERR_READ);
}

// Seeks to every line once, and some twice, in random order.
void ExpectSeeksInRandomOrder(const Bytes &bytes, int32_t sampleMode, const Rows &expected,
                              std::mt19937 &random) {
    Reader reader(bytes, sampleMode);
    std::vector<int32_t> order(expected.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int32_t>(i);
    }
    // A quarter of the line count, rounded down, is added as repeats: 12 rows give 15 seeks, and
    // fewer than 4 rows give none. Draws may coincide, so a line can come up more than twice.
    for (size_t i = 0; i < expected.size() / 4; ++i) {
        order.push_back(RandomIn(random, 0, static_cast<int>(expected.size()) - 1));
    }
    std::shuffle(order.begin(), order.end(), random);
    for (int32_t line : order) {
        ASSERT_EQ(IFFSeek(reader.handle, line), IFF_OK);
        Lines got = GetLines(reader.handle, 1, reader.lineBytes);
        ASSERT_EQ(got.status, IFF_OK) << "line " << line;
        ASSERT_EQ(got.bytes, expected[line]) << "line " << line;
    }
}

// Reads every line with palette requests between them at random.
void ExpectPaletteReadsChangeNothing(const Bytes &bytes, int32_t sampleMode, const Rows &expected,
                                     std::mt19937 &random) {
    Reader reader(bytes, sampleMode);
    // The palette read before any line is the standard for the later ones.
    Bytes first(768);
    ASSERT_EQ(IFFControl(reader.handle, IFFCTL_PALETTE, 0, 0, first.data()), IFF_OK);
    for (size_t row = 0; row < expected.size(); ++row) {
        // One line in three, on average, is preceded by a request.
        if (RandomIn(random, 0, 2) == 0) {
            Bytes palette(768, kPoison);
            ASSERT_EQ(IFFControl(reader.handle, IFFCTL_PALETTE, 0, 0, palette.data()), IFF_OK);
            ASSERT_EQ(palette, first);
        }
        Lines got = GetLines(reader.handle, 1, reader.lineBytes);
        ASSERT_EQ(got.status, IFF_OK) << "row " << row;
        ASSERT_EQ(got.bytes, expected[row]) << "row " << row;
    }
}

TEST_F(ReadPropertyTest, RandomImagesReadAlikeInEveryEncodingAndOrder) {
    std::mt19937 random(kSeed);
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        for (int index = 0; index < kCasesPerDepth; ++index) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << kSeed << ", depth " << int(depth) << ", case " << index);
            const RandomImage image = MakeImage(random, depth);
            const Rows expected = ReadAllLines(image.plain, image.sampleMode);
            // ReadAllLines returns nothing when it fails, and each image has at least one row.
            // Without this check two failed reads would compare as equal below.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(ReadAllLines(image.packed, image.sampleMode), expected);
            ExpectReadInChunks(image.packed, image.sampleMode, expected, random);
            for (const Bytes *bytes : {&image.plain, &image.packed}) {
                ExpectSeeksInRandomOrder(*bytes, image.sampleMode, expected, random);
                // The palette request is refused for the other image types.
                if (image.colorMapped) {
                    ExpectPaletteReadsChangeNothing(*bytes, image.sampleMode, expected, random);
                }
            }
            // A failed ASSERT_ in a helper only leaves that helper. Stopping here keeps one fault
            // from being reported again for each image that follows.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

}  // namespace
}  // namespace tgaiff::test
