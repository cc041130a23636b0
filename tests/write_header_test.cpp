// Opening TGA files for writing: the header each description gives, the
// order in which faulty descriptions are refused, and what a failed open
// leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "counting_heap.h"
#include "plugin_test.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Opens memory-backed TGA files for writing and checks the outcome from three sides: the bytes and
// calls the file received, the plug-in's record behind the handle, and the host's description.
// Refused and failed opens must return a negated status and leave no allocation and no open file.
// The tests lean on the order of work inside an open: the description is judged, buffers are
// allocated, the file is created, the header is written, and colour-mapped images then get a blank
// map.
class WriteHeaderTest : public PluginTest {};

TEST_F(WriteHeaderTest, WritesTheHeaderOfEachKindOfImage) {
    struct Case {
        const char *name;
        IFFImageInfo info;
        // The 18 header bytes in hex, numbers low byte first: width 640 is 0x0280 and stands as 80
        // 02 at bytes 12 and 13, height 480 is 0x01E0 and follows as E0 01.
        const char *header;
        // Bytes of one row as stored in the file, while lineBytes is one row as the host passes
        // it. In this table they differ only for 16-bit pixels: 320 of them take 640 bytes in the
        // file and 960 from the host.
        int32_t fileRowBytes;
        int32_t lineBytes;
        // Where the first row starts: 18 behind a bare header, or 18 + 256 * 3 = 786 when a map of
        // 256 three-byte entries lies between.
        int32_t dataOffset;
    };
    const Case cases[] = {
        {"rgb24 640x480", WriteInfo(IFF_COLOR_RGB, 8, 0, 640, 480),
         "00 00 02 00 00 00 00 00 00 00 00 00 80 02 E0 01 18 20", 1920, 1920, 18},
        {"mapped rle 300x200", WriteInfo(IFF_COLOR_PALETTE, 8, 1, 300, 200),
         "00 01 09 00 00 00 01 18 00 00 00 00 2C 01 C8 00 08 20", 300, 300, 786},
        {"mapped 1x1", WriteInfo(IFF_COLOR_PALETTE, 8, 0, 1, 1),
         "00 01 01 00 00 00 01 18 00 00 00 00 01 00 01 00 08 20", 1, 1, 786},
        {"grey rle 100x50", WriteInfo(IFF_COLOR_GRAY, 8, 2, 100, 50),
         "00 00 0B 00 00 00 00 00 00 00 00 00 64 00 32 00 08 20", 100, 100, 18},
        {"grey 7x3", WriteInfo(IFF_COLOR_GRAY, 8, 0, 7, 3),
         "00 00 03 00 00 00 00 00 00 00 00 00 07 00 03 00 08 20", 7, 7, 18},
        // 16-bit lines are three samples a pixel in the default sample mode.
        {"rgb16 320x240", WriteInfo(IFF_COLOR_RGB, 5, 0, 320, 240),
         "00 00 02 00 00 00 00 00 00 00 00 00 40 01 F0 00 10 20", 640, 960, 18},
        {"rgb16 rle 3x2", WriteInfo(IFF_COLOR_RGB, 5, 2, 3, 2),
         "00 00 0A 00 00 00 00 00 00 00 00 00 03 00 02 00 10 20", 6, 9, 18},
        // Eight alpha bits in the descriptor, beside the top-first bit.
        {"rgba32 5x4", WriteInfo(IFF_COLOR_RGBA, 8, 0, 5, 4),
         "00 00 02 00 00 00 00 00 00 00 00 00 05 00 04 00 20 28", 20, 20, 18},
        {"rgba32 rle 640x480", WriteInfo(IFF_COLOR_RGBA, 8, 1, 640, 480),
         "00 00 0A 00 00 00 00 00 00 00 00 00 80 02 E0 01 20 28", 2560, 2560, 18},
        // Grey with alpha: a grey image of 16-bit pixels with eight alpha bits.
        {"grey and alpha 6x2", WriteInfo(IFF_COLOR_GRAYALPHA, 8, 0, 6, 2),
         "00 00 03 00 00 00 00 00 00 00 00 00 06 00 02 00 10 28", 12, 12, 18},
        {"grey and alpha rle 300x5", WriteInfo(IFF_COLOR_GRAYALPHA, 8, 2, 300, 5),
         "00 00 0B 00 00 00 00 00 00 00 00 00 2C 01 05 00 10 28", 600, 600, 18},
        {"largest rgb24 rle", WriteInfo(IFF_COLOR_RGB, 8, 2, 65535, 65535),
         "00 00 0A 00 00 00 00 00 00 00 00 00 FF FF FF FF 18 20", 196605, 196605, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        IFFImageInfo info = c.info;
        // Marker values with opposite fates: reserved has to survive the open, while bottomUp has
        // to be overwritten with 0.
        info.reserved = 4321;
        info.bottomUp = 7;
        int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        const std::vector<uint8_t> header = Hex(c.header);
        // Stops here if the file is too short, because begin() + 18 below would otherwise run past
        // its end.
        ASSERT_GE(file.bytes.size(), header.size());
        EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + 18), header);
        // A colour-mapped file holds a black map after the open, so lines go behind it.
        EXPECT_EQ(file.bytes.size(), static_cast<size_t>(c.dataOffset));
        EXPECT_EQ(BytesFrom(file, 18), std::vector<uint8_t>(static_cast<size_t>(c.dataOffset - 18), 0));
        EXPECT_EQ(file.position, c.dataOffset);

        // Probed before IFFClose, which gives back the record's memory.
        const RecordProbe record = Probe(handle);
        EXPECT_EQ(record.fileRowBytes, c.fileRowBytes);
        EXPECT_EQ(record.lineBytes, c.lineBytes);
        EXPECT_EQ(record.dataOffset, c.dataOffset);
        // Four rows, beyond the worst encoded row; rows stored as they are
        // are encoded into nothing.
        EXPECT_EQ(record.encodedRowCapacity, c.info.compression == 0 ? 0 : 4 * c.fileRowBytes);
        EXPECT_EQ(record.compression, c.info.compression == 0 ? IFF_COMPRESS_NONE : IFF_COMPRESS_RLE);
        const int32_t samples = c.info.colorType == IFF_COLOR_RGBA        ? 4
                                : c.info.colorType == IFF_COLOR_RGB       ? 3
                                : c.info.colorType == IFF_COLOR_GRAYALPHA ? 2
                                                                          : 1;
        EXPECT_EQ(record.samplesPerPixel, samples);
        EXPECT_EQ(record.topDown, 1);
        EXPECT_EQ(record.currentLine, 0);
        EXPECT_FALSE(record.holdsReadBuffers);
        EXPECT_EQ(record.packetCapacity, 0);
        // The image type goes into the third header byte, such as 2 for plain RGB, but a writing
        // handle's record does not keep it.
        EXPECT_EQ(record.tgaImageType, 0);
        // Asks for four bytes more than a file row, so the buffer has to be zeroed that far as
        // well: 7 + 4 = 11 bytes for the 7-pixel grey image.
        const std::vector<uint8_t> row = RowBufferBytes(handle, static_cast<size_t>(c.fileRowBytes) + 4);
        for (size_t i = 0; i < row.size(); ++i) {
            ASSERT_EQ(row[i], 0) << "row byte " << i;
        }
        // Only bottomUp changes in the host's description; compression 1 stays 1.
        EXPECT_EQ(info.reserved, 4321);
        EXPECT_EQ(info.bottomUp, 0);
        EXPECT_EQ(info.compression, c.info.compression);
        EXPECT_EQ(info.width, c.info.width);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(AllocationsLeft(), 0);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(WriteHeaderTest, CreatesTheFileThroughTheOpenCallback) {
    // Starts with 50 bytes of old content. The size of 18 afterwards shows that the open empties
    // the file; merely overwriting its start would leave 32 old bytes behind the header.
    MemoryFile file(std::vector<uint8_t>(50, 0xEE));
    IFFImageInfo info = WriteInfo(IFF_COLOR_GRAY, 8, 0, 2, 2);
    int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
    ASSERT_GT(handle, 0);
    const std::vector<FileCall> opens = file.CallsOf(Callback::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].name, &file.procs);
    EXPECT_EQ(opens[0].first, 0x8302) << "create, truncate, read and write, binary";
    EXPECT_EQ(opens[0].second, 0x1B6);
    EXPECT_EQ(file.bytes.size(), 18u) << "an existing file is emptied";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(WriteHeaderTest, OpenCallbackMayReturnFileNumberZero) {
    MemoryFile file;
    // Zero is a valid file number, so a check that takes it for a failure would turn a good open
    // into an error. The plug-in's own handle must still be above zero.
    file.nextOpenNumber = 0;
    IFFImageInfo info = WriteInfo(IFF_COLOR_RGB, 8, 0, 1, 1);
    int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(Probe(handle).file, 0);
    EXPECT_EQ(file.bytes.size(), 18u);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(WriteHeaderTest, RefusesFaultyDescriptionsInOrder) {
    // The fields up to mode stand in the order in which the open judges them, with width and
    // height sharing one error. The status is that of the first fault, so rows with several faults
    // pin the order of the checks.
    struct Case {
        int32_t compression;
        int32_t bitsPerSample;
        int32_t colorType;
        int32_t width;
        int32_t height;
        int32_t mode;
        int32_t status;
    };
    constexpr int32_t kWrite = IFF_OPEN_WRITE;
    // {9, 7, 1} gives PARAM for its compression, although 7 bits alone would give UNSUPPORTED. A
    // depth of 5 passes the first check on bits but fails later, as PARAM, with colour types 1, 2,
    // 4 and 5. {0, 8, 5, 70000, 1, 2} fails on its width before the unsupported mode 2 counts.
    const Case cases[] = {
        // Compression first, even when the bits per sample are wrong too.
        {3, 7, 0, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {8, 8, 1, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {9, 7, 1, 10, 10, kWrite, IFF_ERR_PARAM},
        {-1, 7, 1, 10, 10, kWrite, IFF_ERR_PARAM},
        // Bits per sample before the colour type.
        {0, 16, 1, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 16, 2, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 16, 3, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 16, 4, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 7, 5, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 0, 1, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        // Colour types.
        {0, 8, 0, 10, 10, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 5, 1, 10, 10, kWrite, IFF_ERR_PARAM},
        {0, 5, 2, 10, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, 6, 10, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, -1, 10, 10, kWrite, IFF_ERR_PARAM},
        // Sizes the header cannot hold, judged after everything else in the description.
        {0, 8, 3, 0, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, -1, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, 65536, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, INT32_MAX, 10, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, 10, 0, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, 10, 65536, kWrite, IFF_ERR_PARAM},
        {0, 8, 3, 10, INT32_MIN, kWrite, IFF_ERR_PARAM},
        {3, 8, 3, 0, 0, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 7, 3, 0, 0, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 8, 0, 70000, 0, kWrite, IFF_ERR_UNSUPPORTED},
        {0, 8, 5, 70000, 1, 2, IFF_ERR_PARAM},
        // RGBA and grey with alpha are stored with 8-bit samples only, as grey
        // and colour-mapped images are.
        {0, 5, 5, 10, 10, kWrite, IFF_ERR_PARAM},
        {0, 5, 4, 10, 10, kWrite, IFF_ERR_PARAM},
        {0, 5, 5, 10, 10, 2, IFF_ERR_PARAM},
        {0, 8, 5, 0, 10, kWrite, IFF_ERR_PARAM},
        // Then the open mode.
        {0, 8, 5, 10, 10, 2, IFF_ERR_UNSUPPORTED},
        {0, 8, 3, 10, 10, 2, IFF_ERR_UNSUPPORTED},
        {5, 8, 3, 10, 10, 2, IFF_ERR_UNSUPPORTED},
        {0, 8, 4, 10, 10, 2, IFF_ERR_UNSUPPORTED},
        {0, 8, 6, 10, 10, 2, IFF_ERR_PARAM},
        {0, 8, 3, 0, 10, 2, IFF_ERR_PARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "compression " << c.compression << " bits " << c.bitsPerSample << " colour "
                     << c.colorType << " " << c.width << "x" << c.height << " mode " << c.mode);
        MemoryFile file;
        IFFImageInfo info = WriteInfo(c.colorType, c.bitsPerSample, c.compression, c.width, c.height);
        info.reserved = 99;
        info.bottomUp = 1;
        const IFFImageInfo before = info;
        // Positive results are handles, so a failed open returns its status negated.
        EXPECT_EQ(OpenMemory(file, c.mode, &info), -c.status);
        EXPECT_TRUE(file.calls.empty()) << "no file is created";
        EXPECT_EQ(AllocationsLeft(), 0);
        EXPECT_EQ(info.bottomUp, 0);
        // The open clears bottomUp even when it refuses the description. Putting the old value
        // back lets the byte comparison cover the other fields.
        info.bottomUp = before.bottomUp;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "the description is otherwise untouched";
    }
}

TEST_F(WriteHeaderTest, AcceptsTheFullRangeOfSizes) {
    for (const auto &[width, height] : {std::pair{1, 1}, std::pair{65535, 1}, std::pair{1, 65535}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        MemoryFile file;
        IFFImageInfo info = WriteInfo(IFF_COLOR_RGB, 5, 0, width, height);
        int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
        ASSERT_GT(handle, 0);
        // The shift binds tighter than the or, so this is the low byte plus 256 times the high
        // byte: FF FF gives 255 + 65280 = 65535.
        EXPECT_EQ(file.bytes[12] | file.bytes[13] << 8, width);
        EXPECT_EQ(file.bytes[14] | file.bytes[15] << 8, height);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(WriteHeaderTest, FailuresAfterValidationLeaveNothingBehind) {
    struct Case {
        const char *name;
        int32_t colorType;
        int64_t failAllocation;  // 1 is the handle record
        std::vector<Fault> faults;
        int32_t status;
        // Opens that succeeded. Allocation failures expect 0, because the buffers are obtained
        // before the file is created.
        int opens;
        int32_t compression = IFF_COMPRESS_NONE;
    };
    // The short writes stop one byte early, at 17 of 18 header bytes and 767 of 768 map bytes, so
    // a size check that is off by one would miss them. Only run-length rows fail a third
    // allocation, as uncompressed images need no packet buffer.
    const Case cases[] = {
        {"handle record", IFF_COLOR_RGB, 1, {}, IFF_ERR_NOMEM, 0},
        {"row buffer", IFF_COLOR_RGB, 2, {}, IFF_ERR_NOMEM, 0},
        {"run-length: handle record", IFF_COLOR_RGB, 1, {}, IFF_ERR_NOMEM, 0, IFF_COMPRESS_RLE},
        {"run-length: row buffer", IFF_COLOR_RGB, 2, {}, IFF_ERR_NOMEM, 0, IFF_COMPRESS_RLE},
        {"run-length: packet buffer", IFF_COLOR_RGB, 3, {}, IFF_ERR_NOMEM, 0, IFF_COMPRESS_RLE},
        {"open callback", IFF_COLOR_RGB, 0, {{Callback::Open, 1}}, IFF_ERR_OPEN, 0},
        {"header write fails", IFF_COLOR_RGB, 0, {{Callback::Write, 1}}, IFF_ERR_WRITE, 1},
        {"header write short",
         IFF_COLOR_GRAY,
         0,
         {{Callback::Write, 1, FaultKind::Short, 17}},
         IFF_ERR_WRITE,
         1},
        {"header write claims 10",
         IFF_COLOR_RGB,
         0,
         {{Callback::Write, 1, FaultKind::FixedResult, 10}},
         IFF_ERR_WRITE,
         1},
        {"blank map write fails", IFF_COLOR_PALETTE, 0, {{Callback::Write, 2}}, IFF_ERR_WRITE, 1},
        {"blank map write short",
         IFF_COLOR_PALETTE,
         0,
         {{Callback::Write, 2, FaultKind::Short, 767}},
         IFF_ERR_WRITE,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        file.faults = c.faults;
        IFFImageInfo info = WriteInfo(c.colorType, 8, c.compression, 5, 5);
        // Armed right before the open so that the count starts at the handle record, and set back
        // to 0 right after so that later allocations succeed. Cases that fail in a callback pass 0
        // here too.
        PlatformFailAllocation(c.failAllocation);
        EXPECT_EQ(OpenMemory(file, IFF_OPEN_WRITE, &info), -c.status);
        PlatformFailAllocation(0);
        EXPECT_EQ(AllocationsLeft(), 0);
        EXPECT_EQ(file.opens, c.opens);
        EXPECT_FALSE(file.IsOpen()) << "a created file is closed again";
    }
}

}  // namespace
}  // namespace tgaiff::test
