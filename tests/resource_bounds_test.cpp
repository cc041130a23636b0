// Resource bounds under hostile headers: a handle holds a few rows' worth of
// buffers whatever its header claims, obtains nothing after its open on any
// path, failures included, and reading a file costs work in proportion to
// its bytes and its declared rows, never to their product.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <vector>

#include "counting_heap.h"
#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class ResourceBoundsTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

// The largest image a header can describe: 65535 rows of 65535 pixels, at
// 32 bits 16 GiB of pixels.
constexpr uint16_t kLargest = 65535;
constexpr int64_t kHeldLimit = 2 << 20;

// What the read callback delivered: bytes, and how often it was called.
struct ReadWork {
    int64_t bytes = 0;
    size_t calls = 0;
};

ReadWork ReadWorkOf(const MemoryFile &file, size_t fromCall = 0) {
    ReadWork work;
    for (size_t i = fromCall; i < file.calls.size(); ++i) {
        const FileCall &call = file.calls[i];
        if (call.callback == Callback::Read) {
            work.calls += 1;
            work.bytes += call.result > 0 ? call.result : 0;
        }
    }
    return work;
}

// A header of the largest size followed by pixel bytes up to 100 bytes in
// all: raw bytes, or for run-length images packets that leave the first row
// unfinished.
Bytes HugeHeaderFile(uint8_t imageType, uint8_t depth) {
    TgaSpec spec;
    spec.imageType = imageType;
    spec.pixelDepth = depth;
    spec.width = kLargest;
    spec.height = kLargest;
    spec.descriptor = 0x20;
    if (imageType == 1 || imageType == 9) {
        // A map of 65535 entries that the file does not hold.
        spec.colorMapType = 1;
        spec.mapLength = kLargest;
        spec.mapEntryBits = 24;
        spec.map = {1, 2, 3};
    }
    const size_t room = 100 - 18 - spec.map.size();
    std::mt19937 random(imageType * 100 + depth);
    const int pixelBytes = (depth + 7) / 8;
    Bytes data = RandomPixels(room, 1, random);
    if (imageType >= 9) {
        data.clear();
        const Bytes value = RandomPixels(1, pixelBytes, random);
        while (data.size() + 1 + static_cast<size_t>(pixelBytes) <= room) {
            AppendRunPacket(data, 128, value.data(), pixelBytes);
        }
    }
    spec.pixels = data;
    Bytes file = BuildTga(spec);
    file.resize(100, 0);
    return file;
}

TEST_F(ResourceBoundsTest, AHugeHeaderOnATinyFileHoldsAFewRowsAndFailsItsFirstLineAtOnce) {
    struct Case {
        uint8_t imageType;
        uint8_t depth;
    };
    const Case cases[] = {{1, 8}, {2, 15},  {2, 16},  {2, 24},  {2, 32}, {3, 8},  {3, 16},
                          {9, 8}, {10, 16}, {10, 24}, {10, 32}, {11, 8}, {11, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.imageType) << " depth " << int(c.depth));
        MemoryFile file(HugeHeaderFile(c.imageType, c.depth));
        ASSERT_EQ(file.bytes.size(), 100u);
        IFFImageInfo info{};
        const int64_t bytesBefore = PlatformBytesAllocated();
        const int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        const int64_t held = PlatformBytesAllocated() - bytesBefore;
        EXPECT_LE(held, kHeldLimit) << "bytes obtained by the open";
        EXPECT_EQ(info.width, kLargest);
        EXPECT_EQ(info.height, kLargest);

        const int64_t allocations = PlatformAllocationsMade();
        const int32_t lineBytes = kLargest * 4;
        const size_t callsBefore = file.calls.size();
        Lines first = GetLines(handle, 1, lineBytes);
        EXPECT_EQ(first.status, IFF_ERR_READ);
        EXPECT_TRUE(first.guardIntact);
        const ReadWork work = ReadWorkOf(file, callsBefore);
        EXPECT_LE(work.bytes, 100) << "only the bytes the file holds";
        EXPECT_LE(file.calls.size() - callsBefore, 3u) << "a few callback calls";

        // Every other request on the handle obtains nothing either.
        EXPECT_EQ(GetLines(handle, 3, lineBytes).status, IFF_ERR_READ);
        EXPECT_EQ(IFFSeek(handle, 100), IFF_OK);
        EXPECT_EQ(GetLines(handle, 1, lineBytes).status, IFF_ERR_READ);
        EXPECT_EQ(IFFSeek(handle, 0), IFF_OK);
        Bytes palette(768);
        const int32_t paletteStatus = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
        EXPECT_EQ(paletteStatus, c.depth == 8 && c.imageType % 8 == 1 ? IFF_ERR_READ : IFF_ERR_UNSUPPORTED);
        int32_t word = 0;
        for (int32_t code : {IFFCTL_STATUS, IFFCTL_LINEBYTES, IFFCTL_PALETTE | IFFCTL_QUERY}) {
            EXPECT_EQ(IFFControl(handle, code, 0, 0, &word), IFF_OK);
        }
        EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr), IFF_OK);
        EXPECT_EQ(PlatformAllocationsMade(), allocations);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

TEST_F(ResourceBoundsTest, AWritingHandleOfTheLargestSizeHoldsAFewRows) {
    for (const IFFImageInfo &description :
         {WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, kLargest, kLargest),
          WriteInfo(IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, kLargest, kLargest),
          WriteInfo(IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, kLargest, kLargest)}) {
        SCOPED_TRACE(testing::Message()
                     << "colour type " << description.colorType << " bits " << description.bitsPerSample);
        MemoryFile file;
        const int64_t bytesBefore = PlatformBytesAllocated();
        const int32_t handle = OpenForWriting(file, description);
        ASSERT_GT(handle, 0);
        EXPECT_LE(PlatformBytesAllocated() - bytesBefore, kHeldLimit);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// Each kind of handle obtains only the buffers it uses, and at the largest
// width no more than the host guide states: an uncompressed handle has its
// rows alone, with no packet buffer, carry or checkpoints.
TEST_F(ResourceBoundsTest, EachKindOfHandleHoldsOnlyTheBuffersItUses) {
    struct Case {
        const char *name;
        bool writing;
        uint8_t imageType;    // reading
        int32_t compression;  // writing
        int64_t allocations;  // the record and its buffers
        int64_t guideBytes;   // what the host guide states, at most
    };
    const Case cases[] = {
        {"reading, uncompressed", false, 2, 0, 2, 257 << 10},
        {"reading, run-length", false, 10, 0, 5, 1794 << 10},
        {"writing, uncompressed", true, 0, IFF_COMPRESS_NONE, 2, 257 << 10},
        {"writing, run-length", true, 0, IFF_COMPRESS_RLE, 3, 1281 << 10},
    };
    // The registry's table is obtained by the first open of the process.
    MemoryFile first(HugeHeaderFile(2, 32));
    IFFImageInfo firstInfo{};
    ASSERT_EQ(IFFClose(OpenMemory(first, IFF_OPEN_READ, &firstInfo)), IFF_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.writing ? Bytes{} : HugeHeaderFile(c.imageType, 32));
        IFFImageInfo info = WriteInfo(IFF_COLOR_RGBA, 8, c.compression, kLargest, kLargest);
        const int64_t allocationsBefore = PlatformAllocationsMade();
        const int64_t bytesBefore = PlatformBytesAllocated();
        const int32_t handle = OpenMemory(file, c.writing ? IFF_OPEN_WRITE : IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(PlatformAllocationsMade() - allocationsBefore, c.allocations);
        const int64_t held = PlatformBytesAllocated() - bytesBefore;
        std::cout << c.name << ": " << held << " bytes\n";
        EXPECT_LE(held, c.guideBytes);
        EXPECT_EQ(Probe(handle).holdsReadBuffers, !c.writing && c.imageType == 10);
        EXPECT_EQ(Probe(handle).encodedRowCapacity > 0, c.writing && c.compression == IFF_COMPRESS_RLE);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// Declared rows far beyond what the file holds, read one call per line by a
// host that goes on after failures: the read callback delivers each byte of
// the file once, and each line costs a bounded number of calls.
TEST_F(ResourceBoundsTest, ReadingEveryDeclaredLineCostsTheFileOnceAndAFewCallsALine) {
    constexpr uint16_t kRows = 4096;
    std::mt19937 random(17);
    struct Case {
        const char *name;
        uint8_t imageType;
        uint8_t depth;
        uint16_t width;
        size_t rowsHeld;  // rows of pixels in the file; the last one cut in half
    };
    const Case cases[] = {
        {"uncompressed, cut", 2, 24, 300, 10},      {"raw packets, cut", 10, 24, 300, 10},
        {"narrow packets, cut", 11, 8, 3, 1000},    {"wide rows, cut in the first", 10, 32, 5000, 1},
        {"every row present", 11, 8, 3, kRows + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int pixelBytes = c.depth / 8;
        const size_t pixelCount = c.rowsHeld * c.width;
        Bytes pixels =
            RandomPixels(std::min<size_t>(pixelCount, size_t{kRows} * c.width), pixelBytes, random);
        TgaSpec spec;
        spec.imageType = c.imageType;
        spec.pixelDepth = c.depth;
        spec.width = c.width;
        spec.height = kRows;
        // Where each row's bytes end in the pixel data, and the file cut in
        // the middle of the last row it holds.
        std::vector<size_t> rowEnds;
        if (c.imageType == 2) {
            spec.pixels = pixels;
            for (size_t row = 1; row <= c.rowsHeld; ++row) {
                rowEnds.push_back(row * c.width * pixelBytes);
            }
        } else {
            PacketStream stream = EncodeRandomPackets(pixels, pixelBytes, c.width, random);
            spec.pixels = stream.packets;
            rowEnds = stream.rowEnds;
        }
        if (c.rowsHeld <= kRows) {
            const size_t lastStart = rowEnds.size() > 1 ? rowEnds[rowEnds.size() - 2] : 0;
            spec.pixels.resize((lastStart + rowEnds.back()) / 2);
        }
        const auto complete = static_cast<int32_t>(std::count_if(
            rowEnds.begin(), rowEnds.end(), [&](size_t end) { return end <= spec.pixels.size(); }));
        MemoryFile file(BuildTga(spec));
        const auto fileBytes = static_cast<int64_t>(file.bytes.size());
        int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        const int32_t lineBytes = LineBytesOf(handle);
        Bytes line(static_cast<size_t>(lineBytes));
        int32_t delivered = 0;
        for (int32_t row = 0; row < kRows; ++row) {
            delivered += IFFGetLine(handle, 1, line.data()) == IFF_OK ? 1 : 0;
        }
        EXPECT_EQ(delivered, std::min<int32_t>(complete, kRows));
        const ReadWork work = ReadWorkOf(file);
        EXPECT_LE(work.bytes, fileBytes) << "no byte delivered twice";
        EXPECT_LE(file.calls.size(), 3u * kRows + 8) << "callback calls";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

}  // namespace
}  // namespace tgaiff::test
