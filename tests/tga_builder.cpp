/*
 * Makes TGA files and run-length packet streams in memory. BuildTga lays out the 18 header bytes,
 * the ID field, the colour map and the pixel bytes in that order, taking the pixel bytes as given.
 * RawPackets and EncodeRandomPackets turn plain pixels into packets through the two append
 * functions, and their bytes can serve as TgaSpec::pixels. The random functions share the caller's
 * generator, so what they return depends on its state and on the order of the calls.
 */
#include "tga_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace tgaiff::test {

std::vector<uint8_t> BuildTga(const TgaSpec &spec) {
    // Two-byte header fields are stored low byte first: a width of 300 (0x012C) becomes 0x2C,
    // 0x01.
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
    // Appended one by one: GCC 12 at -O3 warns falsely (-Warray-bounds) on a filling insert here.
    std::fill_n(std::back_inserter(file), spec.idLength, 'I');
    if (spec.colorMapType != 0) {
        if (spec.map.empty()) {
            // Entry bits round up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512 zero
            // bytes.
            file.insert(file.end(), static_cast<size_t>(spec.mapLength) * ((spec.mapEntryBits + 7) / 8), 0);
        } else {
            // Given map bytes go in unchecked, so their count may differ from the size the header
            // declares.
            file.insert(file.end(), spec.map.begin(), spec.map.end());
        }
    }
    file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());
    return file;
}

namespace {

// Seven bits hold the pixel count minus 1, which makes 128 the longest packet.
constexpr int kPacketPixels = 128;

// Both ends are included, and low must not exceed high.
int RandomIn(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

}  // namespace

void AppendRunPacket(std::vector<uint8_t> &packets, int pixels, const uint8_t *value, int pixelBytes) {
    // `pixels` must be 1 to 128. A run of 3 gets the header 0x80 | 2 = 0x82.
    packets.push_back(static_cast<uint8_t>(0x80 | (pixels - 1)));
    packets.insert(packets.end(), value, value + pixelBytes);
}

void AppendRawPacket(std::vector<uint8_t> &packets, int pixels, const uint8_t *values, int pixelBytes) {
    // 128 pixels give 0x7F; one more would give 0x80 and set the run bit.
    packets.push_back(static_cast<uint8_t>(pixels - 1));
    packets.insert(packets.end(), values, values + static_cast<ptrdiff_t>(pixels) * pixelBytes);
}

std::vector<uint8_t> RawPackets(const std::vector<uint8_t> &pixels, int pixelBytes) {
    std::vector<uint8_t> packets;
    // Bytes left over after the last whole pixel are dropped. 300 pixels become packets of 128,
    // 128 and 44, and no pixels give no packets.
    const size_t count = pixels.size() / static_cast<size_t>(pixelBytes);
    for (size_t first = 0; first < count; first += kPacketPixels) {
        int length = static_cast<int>(std::min<size_t>(kPacketPixels, count - first));
        AppendRawPacket(packets, length, pixels.data() + first * pixelBytes, pixelBytes);
    }
    return packets;
}

// Each turn measures how often the next pixel repeats, writes one packet and then records the rows
// that start or end in it. `width` must be at least 1, since the row loops would not end with 0.
PacketStream EncodeRandomPackets(const std::vector<uint8_t> &pixels, int pixelBytes, int width,
                                 std::mt19937 &random) {
    PacketStream stream;
    const size_t count = pixels.size() / static_cast<size_t>(pixelBytes);
    const auto at = [&](size_t pixel) { return pixels.data() + pixel * pixelBytes; };
    size_t next = 0;
    while (next < count) {
        const int left = static_cast<int>(std::min<size_t>(kPacketPixels, count - next));
        int repeats = 1;
        // The bound is tested first, which keeps the comparison inside `pixels`.
        while (repeats < left && std::memcmp(at(next), at(next + repeats), pixelBytes) == 0) {
            ++repeats;
        }
        int length = 0;
        // Taken before the packet is appended, so it is the offset of the header byte.
        const size_t packetOffset = stream.packets.size();
        // A repeated pixel becomes a run three times in four, a single one 3 times in 16.
        if (RandomIn(random, 0, 3) != 0 && (repeats > 1 || RandomIn(random, 0, 3) == 0)) {
            // A run may stop before the repeats do, so the next packet can begin with the same
            // value.
            length = RandomIn(random, 1, repeats);
            AppendRunPacket(stream.packets, length, at(next), pixelBytes);
        } else {
            // Short raw packets mostly, long ones now and then.
            length = RandomIn(random, 1, RandomIn(random, 0, 3) == 0 ? left : std::min(left, 8));
            AppendRawPacket(stream.packets, length, at(next), pixelBytes);
        }
        // Rows whose first pixel this packet holds start in it.
        while (stream.rowStarts.size() * static_cast<size_t>(width) < next + static_cast<size_t>(length)) {
            // With width 4, a packet of 10 pixels from pixel 2 starts row 1 after 2 of its pixels
            // and row 2 after 6.
            stream.rowStartPixelsBefore.push_back(
                static_cast<int>(stream.rowStarts.size() * static_cast<size_t>(width) - next));
            stream.rowStarts.push_back(packetOffset);
        }
        next += static_cast<size_t>(length);
        // Rows whose last pixel this packet holds are complete once it is.
        while ((stream.rowEnds.size() + 1) * static_cast<size_t>(width) <= next) {
            stream.rowEnds.push_back(stream.packets.size());
        }
    }
    return stream;
}

std::vector<uint8_t> RandomPixels(size_t count, int pixelBytes, std::mt19937 &random) {
    std::vector<uint8_t> pixels;
    pixels.reserve(count * pixelBytes);
    std::vector<uint8_t> value(static_cast<size_t>(pixelBytes));
    while (pixels.size() < count * pixelBytes) {
        // Stretches can be longer than a packet; the last one is cut to the pixels still missing.
        const size_t stretch = std::min<size_t>(RandomIn(random, 1, 300), count - pixels.size() / pixelBytes);
        const bool repeated = RandomIn(random, 0, 1) == 0;
        for (size_t i = 0; i < stretch; ++i) {
            // A repeated stretch draws its value once, any other draws one for each pixel.
            if (i == 0 || !repeated) {
                for (uint8_t &byte : value) {
                    // Few distinct values, so that neighbours often match by chance.
                    byte = static_cast<uint8_t>(RandomIn(random, 0, 3) == 0 ? RandomIn(random, 0, 255) : 7);
                }
            }
            pixels.insert(pixels.end(), value.begin(), value.end());
        }
    }
    return pixels;
}

}  // namespace tgaiff::test
