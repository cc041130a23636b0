// The colour map of an image being written: its bytes, and that the last map
// sent is the one in the file wherever it comes among the lines.
#include <gtest/gtest.h>

#include "counting_heap.h"
#include "plugin_test.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Opens a palette image for writing in memory, sends it 768-byte palettes through IFFControl and
// compares the stored bytes with what the host sent. FileMapOf works out the expected map by
// swapping red and blue, and MapIn cuts the actual one out of the file, from byte 18 to byte 785.
// The map has its fixed place between the header and the pixels, so a map sent late has to go back
// there without disturbing the lines already written. Other tests cover image types that have no
// map, and seeks or writes that fail on the way.
class ColorMapWriteTest : public PluginTest {};

constexpr size_t kMapOffset = 18;
constexpr size_t kMapBytes = 768;

// The file's map entries are blue, green, red.
std::vector<uint8_t> FileMapOf(const std::vector<uint8_t> &palette) {
    // Expects a palette of at least 768 bytes, red first in each entry. An entry 10 20 30 comes
    // out as 30 20 10.
    std::vector<uint8_t> map(kMapBytes);
    for (size_t i = 0; i < kMapBytes; i += 3) {
        map[i] = palette[i + 2];
        map[i + 1] = palette[i + 1];
        map[i + 2] = palette[i];
    }
    return map;
}

// The file must already hold 786 bytes, or the range runs past its end. Opening a palette image
// writes a blank map, so this holds even before a palette is sent.
std::vector<uint8_t> MapIn(const MemoryFile &file) {
    return {file.bytes.begin() + kMapOffset, file.bytes.begin() + kMapOffset + kMapBytes};
}

TEST_F(ColorMapWriteTest, WritesEachEntryBlueGreenRed) {
    std::mt19937 random(11);
    std::vector<uint8_t> palette = RandomBytes(random, kMapBytes);
    // The first and last entries get known values, so the literal bytes checked below do not
    // depend on FileMapOf. A mistake in that helper could otherwise hide the same mistake in the
    // writer.
    palette[0] = 0xFF;
    palette[1] = 0x00;
    palette[2] = 0x00;
    palette[765] = 0x10;
    palette[766] = 0x20;
    palette[767] = 0x30;
    std::vector<uint8_t> ramp(kMapBytes);
    for (size_t i = 0; i < kMapBytes; ++i) {
        // Entry n is n, n, n, so swapping red and blue leaves it unchanged.
        ramp[i] = static_cast<uint8_t>(i / 3);
    }
    for (const std::vector<uint8_t> *sent : {&palette, &ramp}) {
        MemoryFile file;
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 4, 4));
        ASSERT_GT(handle, 0);
        // IFFControl takes a writable pointer, hence the const_cast below. The copy shows whether
        // the call changed the host's bytes.
        const std::vector<uint8_t> copy = *sent;
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(sent->data())), IFF_OK);
        EXPECT_EQ(*sent, copy) << "the host's palette is only read";
        EXPECT_EQ(MapIn(file), FileMapOf(*sent));
        // No line has been written, so the file ends with the map: 18 + 768 = 786, which is also
        // where the position must stand for the first line to follow.
        EXPECT_EQ(file.bytes.size(), kMapOffset + kMapBytes);
        EXPECT_EQ(file.position, 786);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        if (sent == &palette) {
            // The first entry, FF 00 00 in the palette, is stored as 00 00 FF. The last entry
            // starts at 18 + 765 = 783 and is stored as 30 20 10.
            EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + 18, file.bytes.begin() + 21),
                      Hex("00 00 FF"));
            EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + 783, file.bytes.end()), Hex("30 20 10"));
        } else {
            EXPECT_EQ(MapIn(file), ramp) << "a grey ramp reads the same either way round";
        }
    }
}

TEST_F(ColorMapWriteTest, TheLastMapSentIsInTheFileWhereverItCame) {
    // Steps: 'A' and 'B' send a map, 'L' writes the next line.
    const char *const orders[] = {"ALLL", "LLLA", "LALL", "ABLLL", "LALBL", "LLL", "A", "ALLLB"};
    std::mt19937 random(5);
    const std::vector<uint8_t> mapA = RandomBytes(random, kMapBytes);
    const std::vector<uint8_t> mapB = RandomBytes(random, kMapBytes);
    constexpr int32_t kWidth = 40;
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        for (const char *order : orders) {
            SCOPED_TRACE(testing::Message() << order << " compression " << compression);
            MemoryFile file;
            int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, compression, kWidth, 3));
            ASSERT_GT(handle, 0);
            std::vector<uint8_t> lines;
            // Stays null when the order has no 'A' or 'B', which selects the black map as the
            // expected one.
            const std::vector<uint8_t> *last = nullptr;
            for (const char *step = order; *step != '\0'; ++step) {
                if (*step == 'L') {
                    // Lines are kept as sent, so the pixels in the file can be compared with them
                    // after the maps have been written around them.
                    const std::vector<uint8_t> line = RunnyBytes(random, kWidth, 1);
                    ASSERT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
                    lines.insert(lines.end(), line.begin(), line.end());
                } else {
                    last = *step == 'A' ? &mapA : &mapB;
                    ASSERT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(last->data())),
                              IFF_OK);
                }
            }
            EXPECT_EQ(IFFClose(handle), IFF_OK);
            // A host that never sends a map has a valid file with a black one.
            EXPECT_EQ(MapIn(file), last == nullptr ? std::vector<uint8_t>(kMapBytes, 0) : FileMapOf(*last));
            // Everything after the map must be the pixels. A line written at the wrong place after
            // a late map, or a map that ran over its 768 bytes, would show here.
            const std::vector<uint8_t> data = BytesFrom(file, kMapOffset + kMapBytes);
            EXPECT_EQ(compression == IFF_COMPRESS_RLE ? DecodePackets(data, 1) : data, lines);
        }
    }
}

TEST_F(ColorMapWriteTest, QueryFlagWritesTheMapAlike) {
    MemoryFile file;
    int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 4, 4));
    ASSERT_GT(handle, 0);
    std::mt19937 random(2);
    std::vector<uint8_t> palette = RandomBytes(random, kMapBytes);
    const std::vector<uint8_t> copy = palette;
    // Taken after the open, so that only allocations made by the request itself would change the
    // count.
    const int64_t allocations = PlatformAllocationsMade();
    // With the query flag set the palette is still read and written, not reported. The value 5 has
    // no effect on the result.
    EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE | IFFCTL_QUERY, 5, 0, palette.data()), IFF_OK);
    EXPECT_EQ(PlatformAllocationsMade(), allocations);
    EXPECT_EQ(palette, copy) << "nothing is stored at the data pointer";
    EXPECT_EQ(MapIn(file), FileMapOf(palette));
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ColorMapWriteTest, ImagesWithoutAMapRefuseItAndKeepTheirFile) {
    for (const IFFImageInfo &described :
         {WriteInfo(IFF_COLOR_GRAY, 8, 0, 4, 4), WriteInfo(IFF_COLOR_RGB, 8, 2, 4, 4),
          WriteInfo(IFF_COLOR_RGB, 5, 0, 4, 4)}) {
        SCOPED_TRACE(described.colorType);
        MemoryFile file;
        // The open takes a pointer to a writable description, and the list's elements are const.
        IFFImageInfo info = described;
        int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        // Counted after the open, so the refusals below must come before any callback is made,
        // even a seek.
        const size_t callsBefore = file.calls.size();
        uint8_t palette[kMapBytes] = {1, 2, 3};
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette), IFF_ERR_PARAM);
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE | IFFCTL_QUERY, 0, 0, palette), IFF_ERR_PARAM);
        EXPECT_EQ(file.calls.size(), callsBefore);
        // Without a map the file holds only its 18-byte header until the first line.
        EXPECT_EQ(file.bytes.size(), 18u);
        EXPECT_EQ(file.position, 18);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ColorMapWriteTest, FailedSeeksAndWritesAreReported) {
    struct Case {
        const char *name;
        Fault fault;
        int32_t status;
    };
    // Seek 1 goes to the map; write 1 is the header, 2 the blank map, 3
    // this map. The next line finds its own offset again (the fault matrix
    // covers that).
    const Case cases[] = {
        {"seek to the map fails", {Callback::Seek, 1}, IFF_ERR_SEEK},
        {"seek lands elsewhere", {Callback::Seek, 1, FaultKind::FixedResult, 786}, IFF_ERR_SEEK},
        {"map write fails", {Callback::Write, 3}, IFF_ERR_WRITE},
        {"map write short", {Callback::Write, 3, FaultKind::Short, 767}, IFF_ERR_WRITE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        file.faults = {c.fault};
        int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 4, 4));
        // The open succeeds in each case because it makes only writes 1 and 2 and no seek, so the
        // fault waits for the palette request.
        ASSERT_GT(handle, 0);
        uint8_t palette[kMapBytes] = {};
        EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette), c.status);
        // The failure was already reported by the request. Closing still succeeds and frees the
        // handle's memory.
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

}  // namespace
}  // namespace tgaiff::test
