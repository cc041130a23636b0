// Run-length encoding of written rows: the exact packets of the encoder's
// rule, the bounds it keeps, and its packets on the way to the file.
#include <gtest/gtest.h>

#include "platform/cpu_features.h"
#include "plugin_test.h"
#include "write/rle_encode.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class RleEncodeTest : public PluginTest {};

// Encodes `row` as a writing handle holds it: followed by four zero bytes
// and the encoder's slack, with the slack behind the packet buffer too.
std::vector<uint8_t> Encode(const std::vector<uint8_t> &row, int32_t bitsPerPixel,
                            SimdLevel level = SimdLevel::kPortable, PacketRule rule = PacketRule::kStandard) {
    const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
    std::vector<uint8_t> rowBuffer = row;
    rowBuffer.resize(row.size() + 4 + kEncoderSlackBytes, 0);
    IFFHandle handle{};
    handle.width = static_cast<int32_t>(row.size() / pixelBytes);
    handle.bitsPerPixel = bitsPerPixel;
    handle.fileRowBytes = static_cast<int32_t>(row.size());
    handle.rowBuffer = rowBuffer.data();
    handle.simdLevel = level;
    handle.write.packetRule = rule;
    ChooseRleEncoder(handle);
    std::vector<uint8_t> packets(4 * row.size() + kEncoderSlackBytes);
    const int32_t size = EncodeRleRow(handle, packets.data());
    EXPECT_GE(size, 0);
    packets.resize(static_cast<size_t>(size));
    return packets;
}

std::vector<uint8_t> Alternating(size_t count) {
    std::vector<uint8_t> row(count);
    for (size_t i = 0; i < count; ++i) {
        row[i] = i % 2 == 0 ? 0x01 : 0x02;
    }
    return row;
}

// A row and the packets it must give.
struct PacketCase {
    int32_t bitsPerPixel;
    std::vector<uint8_t> row;
    std::vector<uint8_t> packets;
};

TEST_F(RleEncodeTest, GivesTheWorkedExamplesExactly) {
    const std::vector<uint8_t> alternating = Alternating(130);
    const PacketCase cases[] = {
        {8, Repeat(200, {0x41}), Hex("FE 41 C8 41")},
        {8, Repeat(200, {0x00}), Hex("FE 00 C8 00")},
        {8, Repeat(128, {0x41}), Hex("FE 41 00 41")},
        {8, Repeat(255, {0x41}), Hex("FE 41 FE 41 00 41")},
        {8, Hex("00 00 00"), Hex("82 00")},
        {8, Hex("01 02 01 02 01"), Hex("04 01 02 01 02 01")},
        {8, alternating,
         Concat({Hex("7E"), {alternating.begin(), alternating.begin() + 127}, Hex("02 02 01 02")})},
        {8, Hex("01 02 03 03 03"), Hex("01 01 02 82 03")},
        {8, Hex("07 07 01 02"), Hex("81 07 01 01 02")},
        {8, Hex("03 03 04 05 05 06"), Hex("81 03 00 04 81 05 00 06")},
        {8, Hex("05 07 00"), Hex("01 05 07 00 00")},
        {8, Hex("05 00"), Hex("00 05 00 00")},
        {8, Hex("01 02 02 00"), Hex("00 01 81 02 00 00")},
        {8, Hex("09"), Hex("00 09")},
        {16, Hex("34 12 34 12"), Hex("81 34 12")},
        {16, Hex("10 20 11 20"), Hex("00 10 20 00 11 20")},
        {16, Hex("00 7C 00 7C 1F 00"), Hex("81 00 7C 00 1F 00")},
        {24, Hex("01 02 03 04 02 06 07 08 09"), Hex("00 01 02 03 01 04 02 06 07 08 09")},
        {24, Hex("01 02 03 04 05 06 07 00 09"), Hex("01 01 02 03 04 05 06 00 07 00 09")},
        {24, Hex("09 09 09 09 09 09 01 02 03"), Hex("81 09 09 09 00 01 02 03")},
        {24, Hex("05 10 20 06 11 21 07 12 22 08 13 23"),
         Concat({Hex("03"), Hex("05 10 20 06 11 21 07 12 22 08 13 23")})},
        {24, Hex("00 10 20 00 11 21 00 12 22 00 13 23"),
         Hex("00 00 10 20 00 00 11 21 00 00 12 22 00 00 13 23")},
        // Runs stop at 127 pixels.
        {8, Repeat(127, {0x41}), Hex("FE 41")},
        {24, Repeat(130, Hex("01 02 03")), Hex("FE 01 02 03 82 01 02 03")},
    };
    for (SimdLevel level : {SimdLevel::kPortable, PlatformSimdLevel()}) {
        for (const PacketCase &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "level " << int(level) << ", " << c.bitsPerPixel << "-bit row of " << c.row.size()
                         << " bytes starting " << int(c.row[0]));
            EXPECT_EQ(Encode(c.row, c.bitsPerPixel, level), c.packets);
        }
    }
}

TEST_F(RleEncodeTest, RandomRowsDecodeBackWithinTheBound) {
    std::mt19937 random(20240501);
    std::uniform_int_distribution<size_t> widths(1, 400);
    for (int32_t bitsPerPixel : {8, 16, 24}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        for (int trial = 0; trial < 300; ++trial) {
            const size_t width = widths(random);
            // Few distinct byte values make equal, partly agreeing and wholly
            // different neighbours all common.
            std::vector<uint8_t> row = trial % 2 == 0 ? RunnyBytes(random, width * pixelBytes, pixelBytes)
                                                      : RandomBytes(random, width * pixelBytes);
            if (trial % 3 == 0) {
                for (uint8_t &b : row) {
                    b &= 1;
                }
            }
            SCOPED_TRACE(testing::Message()
                         << bitsPerPixel << " bits, width " << width << ", trial " << trial);
            const std::vector<uint8_t> packets = Encode(row, bitsPerPixel);
            EXPECT_LE(packets.size(), width * (1 + pixelBytes));
            EXPECT_EQ(DecodePackets(packets, pixelBytes), row);
            // Runs hold 2 to 127 pixels and raw packets 1 to 127.
            for (size_t at = 0; at < packets.size();) {
                const uint8_t header = packets[at];
                ASSERT_NE(header, 0x80);
                ASSERT_NE(header, 0xFF);
                ASSERT_NE(header, 0x7F);
                at += 1 + ((header & 0x80) != 0 ? pixelBytes : ((header & 0x7Fu) + 1) * pixelBytes);
            }
        }
    }
}

// The encoder's rule as it reads, byte position by byte position: the
// reference for the word-wise comparisons of the encoder.
std::vector<uint8_t> EncodeByTheRule(const std::vector<uint8_t> &row, size_t pixelBytes) {
    const size_t width = row.size() / pixelBytes;
    std::vector<uint8_t> padded = row;
    padded.resize(row.size() + pixelBytes, 0);
    const auto byteOf = [&](size_t pixel, size_t k) { return padded[pixel * pixelBytes + k]; };
    const auto equal = [&](size_t a, size_t b) {
        for (size_t k = 0; k < pixelBytes; ++k) {
            if (byteOf(a, k) != byteOf(b, k)) {
                return false;
            }
        }
        return true;
    };
    const auto whollyDifferent = [&](size_t a, size_t b) {
        for (size_t k = 0; k < pixelBytes; ++k) {
            if (byteOf(a, k) == byteOf(b, k)) {
                return false;
            }
        }
        return true;
    };
    std::vector<uint8_t> packets;
    for (size_t s = 0; s < width;) {
        size_t b = 1;
        while (b < 127 && s + b < width && equal(s + b - 1, s + b)) {
            ++b;
        }
        size_t count = b;
        if (b >= 2) {
            packets.push_back(static_cast<uint8_t>(0x80 | (b - 1)));
            count = 1;
        } else {
            size_t a = 0;
            while (a < 127 && s + a < width && whollyDifferent(s + a, s + a + 1)) {
                ++a;
            }
            b = count = a == 0 ? 1 : a;
            packets.push_back(static_cast<uint8_t>(count - 1));
        }
        packets.insert(packets.end(), padded.begin() + static_cast<ptrdiff_t>(s * pixelBytes),
                       padded.begin() + static_cast<ptrdiff_t>((s + count) * pixelBytes));
        s += b;
    }
    return packets;
}

TEST_F(RleEncodeTest, RandomRowsGiveThePacketsOfTheRule) {
    std::mt19937 random(20240707);
    std::uniform_int_distribution<size_t> widths(1, 600);
    for (int32_t bitsPerPixel : {8, 16, 24, 32}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        for (int trial = 0; trial < 400; ++trial) {
            const size_t width = widths(random);
            std::vector<uint8_t> row = trial % 2 == 0 ? RunnyBytes(random, width * pixelBytes, pixelBytes)
                                                      : RandomBytes(random, width * pixelBytes);
            // Bytes of few values make partly agreeing neighbours common.
            const uint8_t keep = trial % 3 == 0 ? 1 : (trial % 3 == 1 ? 3 : 0xFF);
            for (uint8_t &byte : row) {
                byte &= keep;
            }
            SCOPED_TRACE(testing::Message()
                         << bitsPerPixel << " bits, width " << width << ", trial " << trial);
            const std::vector<uint8_t> expected = EncodeByTheRule(row, pixelBytes);
            // The portable comparisons and the vector ones of this processor.
            ASSERT_EQ(Encode(row, bitsPerPixel), expected);
            ASSERT_EQ(Encode(row, bitsPerPixel, PlatformSimdLevel()), expected);
        }
    }
}

// Each vector level, where this processor runs it, against the portable
// code: both packet rules, every pixel size, widths 1 to 300 (blocks of
// vector code and every remainder) and the widest row.
class RleEncodeLevelTest : public RleEncodeTest, public testing::WithParamInterface<SimdLevel> {};

TEST_P(RleEncodeLevelTest, GivesThePortablePackets) {
    const SimdLevel level = GetParam();
    if (level > PlatformSimdLevel()) {
        GTEST_SKIP() << "this processor does not run level " << int(level);
    }
    std::mt19937 random(4242);
    std::vector<size_t> widths;
    for (size_t width = 1; width <= 300; ++width) {
        widths.push_back(width);
    }
    widths.push_back(65535);
    for (int32_t bitsPerPixel : {8, 16, 24, 32}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        for (size_t width : widths) {
            for (const uint8_t keep : {0, 1, 3, 0xFF}) {
                // Runny rows (keep 0), and random rows of two, of four and
                // of every byte value: in rows of few values, words of raw
                // packets alone lie next to words with runs.
                std::vector<uint8_t> row = keep == 0 ? RunnyBytes(random, width * pixelBytes, pixelBytes)
                                                     : RandomBytes(random, width * pixelBytes);
                for (uint8_t &byte : row) {
                    byte &= keep == 0 ? 0xFF : keep;
                }
                SCOPED_TRACE(testing::Message() << "level " << int(level) << ", " << bitsPerPixel
                                                << " bits, width " << width << ", keep " << int(keep));
                for (PacketRule rule : {PacketRule::kStandard, PacketRule::kCompact}) {
                    ASSERT_EQ(Encode(row, bitsPerPixel, level, rule),
                              Encode(row, bitsPerPixel, SimdLevel::kPortable, rule))
                        << "rule " << int(rule);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RleEncodeLevelTest, testing::Values(SimdLevel::kSsse3, SimdLevel::kAvx2),
                         [](const testing::TestParamInfo<SimdLevel> &info) {
                             return info.param == SimdLevel::kAvx2 ? "Avx2" : "Ssse3";
                         });

// The compact packets of the portable code, once the vector code of this
// processor has been found to give the same.
std::vector<uint8_t> EncodeCompact(const std::vector<uint8_t> &row, int32_t bitsPerPixel) {
    std::vector<uint8_t> portable = Encode(row, bitsPerPixel, SimdLevel::kPortable, PacketRule::kCompact);
    EXPECT_EQ(Encode(row, bitsPerPixel, PlatformSimdLevel(), PacketRule::kCompact), portable)
        << "vector and portable compact packets";
    return portable;
}

TEST_F(RleEncodeTest, CompactPacketsOfSmallRows) {
    const std::vector<uint8_t> alternating = Alternating(130);
    const PacketCase cases[] = {
        // Runs and raw packets reach 128 pixels.
        {8, Repeat(128, {0x41}), Hex("FF 41")},
        {8, Repeat(129, {0x41}), Hex("FF 41 00 41")},
        {8, alternating,
         Concat({Hex("7F"), {alternating.begin(), alternating.begin() + 128}, Hex("01 01 02")})},
        // One raw packet where the standard rule cuts at every agreeing pair.
        {8, Hex("03 03 04 05 05 06"), Hex("05 03 03 04 05 05 06")},
        {24, Hex("00 10 20 00 11 21 00 12 22 00 13 23"),
         Concat({Hex("03"), Hex("00 10 20 00 11 21 00 12 22 00 13 23")})},
        // A run of 2 pays at 2 bytes a pixel and more.
        {16, Hex("34 12 34 12 56 78"), Hex("81 34 12 00 56 78")},
        {8, Hex("09"), Hex("00 09")},
    };
    for (const PacketCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << "-bit row of " << c.row.size() << " bytes");
        EXPECT_EQ(EncodeCompact(c.row, c.bitsPerPixel), c.packets);
    }
}

// The fewest bytes any packets of at most 128 pixels take for the row, by
// trying every packet that ends at each pixel.
size_t ShortestEncoding(const std::vector<uint8_t> &row, size_t pixelBytes) {
    const size_t width = row.size() / pixelBytes;
    const auto equal = [&](size_t a, size_t b) {
        return std::equal(row.begin() + static_cast<ptrdiff_t>(a * pixelBytes),
                          row.begin() + static_cast<ptrdiff_t>((a + 1) * pixelBytes),
                          row.begin() + static_cast<ptrdiff_t>(b * pixelBytes));
    };
    std::vector<size_t> best(width + 1, SIZE_MAX);
    best[0] = 0;
    for (size_t end = 1; end <= width; ++end) {
        bool run = true;
        for (size_t count = 1; count <= 128 && count <= end; ++count) {
            const size_t start = end - count;
            run = run && (count == 1 || equal(start, start + 1));
            best[end] = std::min(best[end], best[start] + 1 + count * pixelBytes);
            if (run) {
                best[end] = std::min(best[end], best[start] + 1 + pixelBytes);
            }
        }
    }
    return best[width];
}

// Runs and stretches of unequal pixels of 1 to 700 pixels, many longer
// than two packets.
std::vector<uint8_t> LongStretches(std::mt19937 &random, size_t width, size_t pixelBytes) {
    std::uniform_int_distribution<size_t> length(1, 700);
    std::vector<uint8_t> row;
    for (bool run = random() % 2 == 0; row.size() < width * pixelBytes; run = !run) {
        const std::vector<uint8_t> stretch = RandomBytes(random, length(random) * pixelBytes);
        if (run) {
            const std::vector<uint8_t> pixel(stretch.begin(),
                                             stretch.begin() + static_cast<ptrdiff_t>(pixelBytes));
            row = Concat({row, Repeat(stretch.size() / pixelBytes, pixel)});
        } else {
            row = Concat({row, stretch});
        }
    }
    row.resize(width * pixelBytes);
    return row;
}

TEST_F(RleEncodeTest, CompactPacketsAreTheShortestAndWithinTheBound) {
    std::mt19937 random(20261218);
    for (int32_t bitsPerPixel : {8, 16, 24, 32}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        // Widths 1 to 300 take the six kinds of row in turn; the widest row takes each.
        std::vector<std::pair<size_t, int>> rows;
        for (size_t width = 1; width <= 300; ++width) {
            rows.emplace_back(width, static_cast<int>(width % 6));
        }
        for (int kind = 0; kind < 6; ++kind) {
            rows.emplace_back(65535, kind);
        }
        for (const auto &[width, trial] : rows) {
            // Kind 5 in rows long enough for them: runs and unequal stretches of hundreds of pixels.
            std::vector<uint8_t> row = trial == 5 && width > 250 ? LongStretches(random, width, pixelBytes)
                                       : trial % 2 == 0 ? RunnyBytes(random, width * pixelBytes, pixelBytes)
                                                        : RandomBytes(random, width * pixelBytes);
            const uint8_t keep = trial < 2 ? 1 : (trial < 4 ? 3 : 0xFF);
            for (uint8_t &byte : row) {
                byte &= keep;
            }
            SCOPED_TRACE(testing::Message()
                         << bitsPerPixel << " bits, width " << width << ", trial " << trial);
            const std::vector<uint8_t> packets = EncodeCompact(row, bitsPerPixel);
            ASSERT_EQ(DecodePackets(packets, pixelBytes), row);
            EXPECT_LE(packets.size(), width * pixelBytes + (width + 127) / 128)
                << "raw bytes and a header per 128";
            EXPECT_EQ(packets.size(), ShortestEncoding(row, pixelBytes));
            EXPECT_LE(packets.size(), Encode(row, bitsPerPixel).size())
                << "never longer than the standard rule";
            // Runs hold 2 to 128 pixels, raw packets 1 to 128.
            for (size_t at = 0; at < packets.size();) {
                const uint8_t header = packets[at];
                ASSERT_NE(header, 0x80);
                at += 1 + ((header & 0x80) != 0 ? pixelBytes : ((header & 0x7Fu) + 1) * pixelBytes);
            }
        }
    }
}

// Whether a short run before a long stretch of unequal pixels pays depends
// on the stretch's length modulo 128: every length of two to three packets,
// behind runs of 2 to 4 and short raw packets.
TEST_F(RleEncodeTest, CompactPacketsBeforeLongStretchesAreTheShortest) {
    std::mt19937 random(5150);
    for (int32_t bitsPerPixel : {8, 24}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        for (size_t stretch = 256; stretch <= 256 + 128; ++stretch) {
            for (const std::vector<uint8_t> &before :
                 {Repeat(2, {7, 7, 7}), Repeat(3, {7, 7, 7}), Concat({Repeat(4, {7, 7, 7}), Hex("09 09 09")}),
                  Concat({Hex("01 02 03"), Repeat(2, {7, 7, 7})})}) {
                std::vector<uint8_t> row(
                    before.begin(), before.begin() + static_cast<ptrdiff_t>(before.size() / 3 * pixelBytes));
                for (size_t i = 0; i < stretch * pixelBytes; ++i) {
                    // Every byte of a pixel differs from its neighbours', and none is 7.
                    row.push_back(static_cast<uint8_t>(8 + (i / pixelBytes) % 2));
                }
                row = Concat({row, Repeat(random() % 3, std::vector<uint8_t>(pixelBytes, 5))});
                SCOPED_TRACE(testing::Message() << bitsPerPixel << " bits, stretch " << stretch << " after "
                                                << before.size() / 3 << " pixels");
                const std::vector<uint8_t> packets = EncodeCompact(row, bitsPerPixel);
                ASSERT_EQ(DecodePackets(packets, pixelBytes), row);
                EXPECT_EQ(packets.size(), ShortestEncoding(row, pixelBytes));
            }
        }
    }
}

// Runs longer than a packet between unequal stretches: how many runs hold
// one, and whether its last pixel joins a raw packet, depends on both
// lengths modulo 128, at every pixel size.
TEST_F(RleEncodeTest, CompactPacketsAroundLongRunsAreTheShortest) {
    std::mt19937 random(6262);
    for (int32_t bitsPerPixel : {8, 16, 24, 32}) {
        const auto pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
        for (size_t run = 120; run <= 400; ++run) {
            const size_t before = random() % 260;
            const size_t after = random() % 260;
            const std::vector<uint8_t> raw = RandomBytes(random, (before + after) * pixelBytes);
            const std::vector<uint8_t> pixel(pixelBytes, 0x33);
            const std::vector<uint8_t> row =
                Concat({{raw.begin(), raw.begin() + static_cast<ptrdiff_t>(before * pixelBytes)},
                        Repeat(run, pixel),
                        {raw.begin() + static_cast<ptrdiff_t>(before * pixelBytes), raw.end()}});
            SCOPED_TRACE(testing::Message() << bitsPerPixel << " bits, run " << run << " between " << before
                                            << " and " << after);
            const std::vector<uint8_t> packets = EncodeCompact(row, bitsPerPixel);
            ASSERT_EQ(DecodePackets(packets, pixelBytes), row);
            EXPECT_EQ(packets.size(), ShortestEncoding(row, pixelBytes));
        }
    }
}

// At 1 byte a pixel whether a run of 2 pays depends on the room left in the
// raw packet before it, and a row is searched a stretch of equal pixels at a
// time, its headers put 16 at a time: stretches of 2, 3, 17 and 128 to 130
// equal pixels after every length of unequal ones up to two packets, then
// unequal ones and a pair.
TEST_F(RleEncodeTest, CompactGreyStretchesAfterEveryRawLengthAreTheShortest) {
    std::mt19937 random(8181);
    for (size_t stretch : {2, 3, 17, 128, 129, 130}) {
        for (size_t before = 0; before <= 260; ++before) {
            std::vector<uint8_t> row;
            for (size_t i = 0; i < before; ++i) {
                row.push_back(static_cast<uint8_t>(8 + i % 2));
            }
            row = Concat({row, Repeat(stretch, {7})});
            for (size_t i = random() % 20; i > 0; --i) {
                row.push_back(static_cast<uint8_t>(10 + i % 2));
            }
            row = Concat({row, Hex("05 05"), Repeat(random() % 3, {12})});
            SCOPED_TRACE(testing::Message()
                         << "stretch " << stretch << " after " << before << ", width " << row.size());
            const std::vector<uint8_t> packets = EncodeCompact(row, 8);
            ASSERT_EQ(DecodePackets(packets, 1), row);
            EXPECT_EQ(packets.size(), ShortestEncoding(row, 1));
        }
    }
}

TEST_F(RleEncodeTest, EachRowGoesToTheFileAsItsPacketsInOneWrite) {
    struct Case {
        int32_t colorType;
        int32_t bitsPerSample;
        int32_t compression;
        uint8_t imageType;
    };
    const Case cases[] = {
        {IFF_COLOR_GRAY, 8, 1, 11},
        {IFF_COLOR_PALETTE, 8, 2, 9},
        {IFF_COLOR_RGB, 8, 2, 10},
        {IFF_COLOR_RGB, 5, 1, 10},
    };
    std::mt19937 random(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colorType << " bits " << c.bitsPerSample);
        MemoryFile file;
        constexpr int32_t kWidth = 150;
        int32_t handle =
            OpenForWriting(file, WriteInfo(c.colorType, c.bitsPerSample, c.compression, kWidth, 3));
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
        const int32_t bitsPerPixel = Probe(handle).bitsPerPixel;
        const auto rowBytes = static_cast<size_t>(kWidth * bitsPerPixel / 8);
        const size_t dataOffset = file.bytes.size();
        const int writesBefore = file.CountOf(Callback::Write);

        // In sample mode 0 a host line is its file row, but for 24-bit
        // pixels, which the host holds red first and the file blue first.
        std::vector<uint8_t> expected;
        for (int line = 0; line < 3; ++line) {
            const std::vector<uint8_t> row =
                RunnyBytes(random, rowBytes, static_cast<size_t>(bitsPerPixel / 8));
            std::vector<uint8_t> hostLine = row;
            for (size_t i = 0; bitsPerPixel == 24 && i < hostLine.size(); i += 3) {
                std::swap(hostLine[i], hostLine[i + 2]);
            }
            ASSERT_EQ(IFFPutLine(handle, 1, hostLine.data()), IFF_OK);
            const std::vector<uint8_t> packets = Encode(row, bitsPerPixel);
            expected.insert(expected.end(), packets.begin(), packets.end());
            EXPECT_EQ(file.calls.back().first, static_cast<int32_t>(packets.size()));
        }
        EXPECT_EQ(file.bytes[2], c.imageType);
        EXPECT_EQ(file.CountOf(Callback::Write) - writesBefore, 3);
        EXPECT_EQ(BytesFrom(file, dataOffset), expected);
        EXPECT_EQ(Probe(handle).currentLine, 3);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

}  // namespace
}  // namespace tgaiff::test
