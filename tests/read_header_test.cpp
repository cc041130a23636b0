// Opening TGA files for reading: what each header reports, where the map and
// the pixel data are found, and how each faulty file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "counting_heap.h"
#include "frame/tga_format.h"
#include "plugin_test.h"
#include "read/read_header.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

// Builds TGA bytes from a TgaSpec, opens them through a MemoryFile and compares three views of the
// result: the IFFImageInfo given to the host, the handle's record seen through Probe, and the
// calls the callbacks received. Tables of cases drive most of the checks. Where it matters whether
// a field was written, the info is filled with marker values before the open. Faults have to be
// planned before OpenMemory, because the whole header is handled inside that call. One test
// bypasses the open and judges header bytes directly.
class ReadHeaderTest : public PluginTest {};

// One file that must open. fileRowBytes is the length of a row as stored before compression: width
// times the bytes of a file pixel.
struct AcceptedHeader {
    const char *name;
    TgaSpec spec;
    IFFImageInfo expected;  // reserved holds the expected bitsPerPixel of the handle
    int32_t fileRowBytes;
};

// A width of 10 makes row sizes easy to check: 24-bit pixels give 30 bytes. In the descriptor, bit
// 0x20 means top-down, bit 0x10 right-to-left, and the low four bits give the number of alpha
// bits, so 0x28 is top-down with 8 alpha bits.
TgaSpec Spec(uint8_t type, uint8_t depth, uint8_t descriptor = 0) {
    TgaSpec spec;
    spec.imageType = type;
    spec.pixelDepth = depth;
    spec.width = 10;
    spec.height = 3;
    spec.descriptor = descriptor;
    return spec;
}

// Pixels are 8-bit indexes and the map has 256 entries, enough for any index. Only the size of an
// entry varies.
TgaSpec Mapped(uint8_t type, uint8_t entryBits) {
    TgaSpec spec = Spec(type, 8);
    spec.colorMapType = 1;
    spec.mapLength = 256;
    spec.mapEntryBits = entryBits;
    return spec;
}

// A 15-bit pixel takes two bytes in the file, so it is recorded as 16 bits and its row is 20
// bytes. Grey with alpha also has 20-byte rows but is reported as RGBA with 8-bit samples, so
// colorType cannot be used to work out the file's pixel size.
TEST_F(ReadHeaderTest, ReportsEachKindOfImage) {
    // {reserved = handle bitsPerPixel, width, height, colorType, bitsPerSample, compression, bottomUp}
    const AcceptedHeader cases[] = {
        {"rgb24 bottom-up", Spec(2, 24), {24, 10, 3, IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 1}, 30},
        {"rgb24 top-down", Spec(2, 24, 0x20), {24, 10, 3, IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 0}, 30},
        {"rgb24 right-to-left", Spec(2, 24, 0x10), {24, 10, 3, IFF_COLOR_RGB, 8, IFF_COMPRESS_NONE, 1}, 30},
        {"rgba32", Spec(2, 32, 0x28), {32, 10, 3, IFF_COLOR_RGBA, 8, IFF_COMPRESS_NONE, 0}, 40},
        {"rgb16", Spec(2, 16), {16, 10, 3, IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 1}, 20},
        {"rgb15 read as 16", Spec(2, 15), {16, 10, 3, IFF_COLOR_RGB, 5, IFF_COMPRESS_NONE, 1}, 20},
        {"rle rgb16", Spec(10, 16), {16, 10, 3, IFF_COLOR_RGB, 5, IFF_COMPRESS_RLE, 1}, 20},
        {"rle rgba32", Spec(10, 32), {32, 10, 3, IFF_COLOR_RGBA, 8, IFF_COMPRESS_RLE, 1}, 40},
        {"gray", Spec(3, 8), {8, 10, 3, IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 1}, 10},
        {"rle gray", Spec(11, 8, 0x20), {8, 10, 3, IFF_COLOR_GRAY, 8, IFF_COMPRESS_RLE, 0}, 10},
        {"grey with alpha", Spec(3, 16), {16, 10, 3, IFF_COLOR_RGBA, 8, IFF_COMPRESS_NONE, 1}, 20},
        {"rle grey with alpha", Spec(11, 16, 0x28), {16, 10, 3, IFF_COLOR_RGBA, 8, IFF_COMPRESS_RLE, 0}, 20},
        {"mapped 24", Mapped(1, 24), {8, 10, 3, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 1}, 10},
        {"rle mapped 15", Mapped(9, 15), {8, 10, 3, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 1}, 10},
        {"mapped grey entries", Mapped(1, 8), {8, 10, 3, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 1}, 10},
        {"mapped without map", Spec(1, 8), {8, 10, 3, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 1}, 10},
    };
    for (const AcceptedHeader &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(BuildTga(c.spec));
        // No expected value is -1, so a field the open forgot to fill would be noticed. The marker
        // 1234 must survive, because reserved is left to the host.
        IFFImageInfo info{1234, -1, -1, -1, -1, -1, -1};
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(info.reserved, 1234);
        EXPECT_EQ(info.width, c.expected.width);
        EXPECT_EQ(info.height, c.expected.height);
        EXPECT_EQ(info.colorType, c.expected.colorType);
        EXPECT_EQ(info.bitsPerSample, c.expected.bitsPerSample);
        EXPECT_EQ(info.compression, c.expected.compression);
        EXPECT_EQ(info.bottomUp, c.expected.bottomUp);
        const RecordProbe record = Probe(handle);
        EXPECT_EQ(record.bitsPerPixel, c.expected.reserved);
        EXPECT_EQ(record.fileRowBytes, c.fileRowBytes);
        // Bit 0x10 set means right-to-left, the reverse of the recorded flag. The host's info has
        // no field for it, so only the record shows it.
        EXPECT_EQ(record.leftToRight, (c.spec.descriptor & 0x10) != 0 ? 0 : 1);
        EXPECT_EQ(record.tgaImageType, c.spec.imageType);
        EXPECT_EQ(record.currentLine, 0);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
        EXPECT_FALSE(file.IsOpen());
    }
}

// Expected byte offsets from the start of the file. A file without a map has 0 for both map
// fields.
struct Placement {
    const char *name;
    TgaSpec spec;
    int32_t mapOffset;
    int32_t mapBytes;
    int32_t dataOffset;
};

TEST_F(ReadHeaderTest, RecordsWhereTheMapAndThePixelsBegin) {
    // The map follows the header and the id, at 18 + 10 = 28. Its 256 entries of 3 bytes take 768,
    // so the pixels begin at 796.
    TgaSpec withId = Mapped(1, 24);
    withId.idLength = 10;
    // True-colour pixels do not use the map, but it still lies before them and has to be skipped:
    // 4 entries of 4 bytes move the pixels from 18 to 34.
    TgaSpec trueColorWithMap = Spec(2, 24);
    trueColorWithMap.colorMapType = 1;
    trueColorWithMap.mapLength = 4;
    trueColorWithMap.mapEntryBits = 32;
    TgaSpec mappedTypeNoMap = Spec(1, 8);
    mappedTypeNoMap.mapLength = 256;  // ignored: colorMapType is 0
    mappedTypeNoMap.mapEntryBits = 24;
    const Placement cases[] = {
        {"no id, no map", Spec(2, 24), 0, 0, 18},
        {"id and 24-bit map", withId, 28, 768, 796},
        {"15-bit map", Mapped(1, 15), 18, 512, 530},
        {"true colour with a map", trueColorWithMap, 18, 16, 34},
        {"mapped type, no map", mappedTypeNoMap, 0, 0, 18},
    };
    for (const Placement &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(BuildTga(c.spec));
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        const RecordProbe record = Probe(handle);
        EXPECT_EQ(record.mapOffset, c.mapOffset);
        EXPECT_EQ(record.mapBytes, c.mapBytes);
        EXPECT_EQ(record.dataOffset, c.dataOffset);
        EXPECT_EQ(file.position, c.dataOffset) << "the file stands at the pixel data";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ReadHeaderTest, OpensThroughTheCallbacksWithReadFlags) {
    MemoryFile file(BuildTga(Spec(2, 24)));
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(file.CountOf(Callback::Open), 1);
    const FileCall open = file.CallsOf(Callback::Open)[0];
    EXPECT_EQ(open.name, &file.procs) << "the table's own address is the name";
    // Flags and permission are compared with plain numbers, so a changed constant in the header
    // would fail here.
    EXPECT_EQ(open.first, 0x8000);
    EXPECT_EQ(open.second, 0x1B6);
    const std::vector<FileCall> reads = file.CallsOf(Callback::Read);
    // With no id and no map the pixels follow the header directly, so one read of 18 bytes is the
    // whole of the opening.
    ASSERT_EQ(reads.size(), 1u) << "no pixel data is read while opening";
    EXPECT_EQ(reads[0].first, 18);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    ASSERT_EQ(file.CountOf(Callback::Close), 1);
    // The number passed to close must be the one the open callback returned.
    EXPECT_EQ(file.CallsOf(Callback::Close)[0].file, open.result);
}

// One file or planned fault that must stop the open. The status is negative, since IFFOpen returns
// handles and errors through the same value.
struct Refusal {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<Fault> faults;
    int32_t status;
};

std::vector<uint8_t> Bytes(const TgaSpec &spec) {
    return BuildTga(spec);
}

TEST_F(ReadHeaderTest, RefusesEachFaultyFileWithItsStatus) {
    TgaSpec noWidth = Spec(2, 24);
    noWidth.width = 0;
    TgaSpec noHeight = Spec(2, 24);
    noHeight.height = 0;
    TgaSpec badEntry = Mapped(1, 12);
    TgaSpec withId = Spec(2, 24);
    withId.idLength = 4;
    TgaSpec withMap = Mapped(1, 24);
    // One byte less than the 18-byte header.
    std::vector<uint8_t> shortFile = Bytes(Spec(2, 24));
    shortFile.resize(17);
    // The format cases fail on header values alone. A seek is needed only for an id or a map, so
    // the skip cases use files that have one. In the last case the pixels start at 18 + 768 = 786
    // but the callback reports 18: a seek result that is not negative is still refused when it is
    // the wrong position.
    const Refusal cases[] = {
        {"image type 0", Bytes(Spec(0, 24)), {}, -IFF_ERR_FORMAT},
        {"image type 4", Bytes(Spec(4, 24)), {}, -IFF_ERR_FORMAT},
        {"image type 12", Bytes(Spec(12, 8)), {}, -IFF_ERR_FORMAT},
        {"image type 32", Bytes(Spec(32, 8)), {}, -IFF_ERR_FORMAT},
        {"width 0", Bytes(noWidth), {}, -IFF_ERR_FORMAT},
        {"height 0", Bytes(noHeight), {}, -IFF_ERR_FORMAT},
        {"grey at 24 bits", Bytes(Spec(3, 24)), {}, -IFF_ERR_FORMAT},
        {"rle grey at 32 bits", Bytes(Spec(11, 32)), {}, -IFF_ERR_FORMAT},
        {"rle grey at 4 bits", Bytes(Spec(11, 4)), {}, -IFF_ERR_FORMAT},
        {"mapped at 16 bits", Bytes(Spec(1, 16)), {}, -IFF_ERR_FORMAT},
        {"true colour at 8 bits", Bytes(Spec(2, 8)), {}, -IFF_ERR_FORMAT},
        {"true colour at 20 bits", Bytes(Spec(10, 20)), {}, -IFF_ERR_FORMAT},
        {"true colour at 64 bits", Bytes(Spec(2, 64)), {}, -IFF_ERR_FORMAT},
        {"map entries of 12 bits", Bytes(badEntry), {}, -IFF_ERR_FORMAT},
        {"shorter than a header", shortFile, {}, -IFF_ERR_READ},
        {"empty file", {}, {}, -IFF_ERR_READ},
        {"header read fails", Bytes(Spec(2, 24)), {{Callback::Read, 1}}, -IFF_ERR_READ},
        {"header read comes short",
         Bytes(Spec(2, 24)),
         {{Callback::Read, 1, FaultKind::Short, 10}},
         -IFF_ERR_READ},
        {"id skip fails", Bytes(withId), {{Callback::Seek, 1}}, -IFF_ERR_SEEK},
        {"map skip fails", Bytes(withMap), {{Callback::Seek, 1}}, -IFF_ERR_SEEK},
        {"skip lands elsewhere",
         Bytes(withMap),
         {{Callback::Seek, 1, FaultKind::FixedResult, 18}},
         -IFF_ERR_SEEK},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.bytes);
        file.faults = c.faults;
        // Distinct markers show which fields a failed open touches: bottomUp goes from 6 to 0,
        // while reserved and width keep their values.
        IFFImageInfo info{7, 1, 2, 3, 4, 5, 6};
        EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, &info), c.status);
        EXPECT_EQ(info.bottomUp, 0);
        EXPECT_EQ(info.reserved, 7);
        EXPECT_EQ(info.width, 1) << "a failed open reports nothing else";
        // The record was already allocated when the header was refused, so the failing path has to
        // release it.
        EXPECT_EQ(AllocationsLeft(), 0);
        EXPECT_EQ(file.opens, 1);
        EXPECT_EQ(file.closes, 1) << "the opened file is closed once";
    }
}

// Both refusals reach the host as IFF_ERR_FORMAT; inside, a header that
// breaks the format is told from one the reader merely does not deliver.
TEST_F(ReadHeaderTest, TellsAnInvalidHeaderFromAnUnsupportedOne) {
    TgaSpec badEntry = Mapped(1, 24);
    badEntry.mapEntryBits = 12;
    TgaSpec noWidth = Spec(2, 24);
    noWidth.width = 0;
    // The format defines types 0, 32 and 33 and allows 16-bit indexes, so those are only
    // unsupported. Types 4 and 12 have no meaning in it, and a width of 0 or a wrong depth breaks
    // its rules, so those are invalid.
    const struct {
        const char *name;
        TgaSpec spec;
        HeaderVerdict verdict;
    } cases[] = {
        {"rgb24", Spec(2, 24), HeaderVerdict::kAcceptable},
        {"rle mapped 15", Mapped(9, 15), HeaderVerdict::kAcceptable},
        {"no image data", Spec(0, 24), HeaderVerdict::kUnsupported},
        {"huffman mapped", Spec(32, 8), HeaderVerdict::kUnsupported},
        {"huffman quadtree", Spec(33, 8), HeaderVerdict::kUnsupported},
        {"mapped at 16 bits", Spec(1, 16), HeaderVerdict::kUnsupported},
        {"image type 4", Spec(4, 24), HeaderVerdict::kInvalid},
        {"image type 12", Spec(12, 8), HeaderVerdict::kInvalid},
        {"width 0", noWidth, HeaderVerdict::kInvalid},
        {"grey at 24 bits", Spec(3, 24), HeaderVerdict::kInvalid},
        {"true colour at 8 bits", Spec(2, 8), HeaderVerdict::kInvalid},
        {"map entries of 12 bits", badEntry, HeaderVerdict::kInvalid},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> file = BuildTga(c.spec);
        // Guards the copy below, which takes a full header from the file without looking at its
        // size.
        ASSERT_GE(file.size(), size_t{kTgaHeaderBytes});
        uint8_t bytes[kTgaHeaderBytes];
        std::copy(file.begin(), file.begin() + kTgaHeaderBytes, bytes);
        // EXPECT lets the remaining cases run. The name is streamed here because this loop sets no
        // trace.
        EXPECT_EQ(JudgeTgaHeader(DecodeTgaHeader(bytes)), c.verdict) << c.name;
    }
}

TEST_F(ReadHeaderTest, RefusesTheHeaderBeforeAnySeek) {
    // Type 5 and width 0 are both refused, while the id of 3 bytes would call for a seek. A seek
    // count of 0 therefore shows that the header is judged before anything is skipped.
    TgaSpec spec = Spec(5, 24);
    spec.idLength = 3;
    spec.width = 0;
    MemoryFile file(BuildTga(spec));
    IFFImageInfo info{};
    EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, &info), -IFF_ERR_FORMAT);
    EXPECT_EQ(file.CountOf(Callback::Seek), 0);
}

TEST_F(ReadHeaderTest, FailedOpenCallbackClosesNothing) {
    MemoryFile file(BuildTga(Spec(2, 24)));
    file.faults = {{Callback::Open, 1}};
    IFFImageInfo info{};
    EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, &info), -IFF_ERR_OPEN);
    // There is no file number to close when the open callback fails, so calling close would pass
    // on an error value.
    EXPECT_EQ(file.CountOf(Callback::Close), 0);
    EXPECT_EQ(file.CountOf(Callback::Read), 0);
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(ReadHeaderTest, OpenCallbackMayReturnFileNumberZero) {
    MemoryFile file(BuildTga(Spec(2, 24)));
    // Zero is a legal file number and only a negative result means failure. Treating 0 as a
    // failure would refuse the file or leave it open.
    file.nextOpenNumber = 0;
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(file.CallsOf(Callback::Read)[0].file, 0);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // Closing must not take 0 for "no file" either.
    EXPECT_EQ(file.CallsOf(Callback::Close)[0].file, 0);
}

TEST_F(ReadHeaderTest, EveryFailedAllocationIsReportedAndUndone) {
    // The record and the row buffer, and for a run-length image its packet
    // and carry buffers and its row checkpoints.
    const struct {
        uint8_t imageType;
        int allocations;
    } cases[] = {{2, 2}, {10, 5}};
    for (const auto &c : cases) {
        for (int nth = 1; nth <= c.allocations; ++nth) {
            SCOPED_TRACE(testing::Message() << "type " << int(c.imageType) << ", allocation " << nth);
            MemoryFile file(BuildTga(Spec(c.imageType, 24)));
            IFFImageInfo info{9, 9, 9, 9, 9, 9, 9};
            PlatformFailAllocation(nth);
            EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, &info), -IFF_ERR_NOMEM);
            PlatformFailAllocation(0);
            EXPECT_EQ(info.bottomUp, nth == 1 ? 9 : 0) << "untouched only when the record failed";
            EXPECT_EQ(AllocationsLeft(), 0);
            EXPECT_FALSE(file.IsOpen());
        }
        MemoryFile file(BuildTga(Spec(c.imageType, 24)));
        IFFImageInfo info{};
        PlatformFailAllocation(c.allocations + 1);
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        PlatformFailAllocation(0);
        ASSERT_GT(handle, 0) << "an open needs exactly " << c.allocations << " allocations";
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

}  // namespace
}  // namespace tgaiff::test
