// IFFControl: the status and line-size queries, the sample mode, the
// palette query and the packet rule.
#include <gtest/gtest.h>

#include <cstring>

#include "counting_heap.h"
#include "plugin_test.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

// Checks IFFControl from the host's side: a test opens a handle on an in-memory image, sends
// requests, and compares the answers with the fields Probe reads for that handle. Reading handles
// come from Open, which keeps the image in file_; writing tests hold their own MemoryFile. Either
// file has to outlive its handle, since closing the handle still calls back into it, so each
// handle is closed before the next Open replaces file_. Refused requests are checked twice over:
// for the status they return and for what they leave unchanged.
class ControlTest : public PluginTest {
protected:
    // Builds a one-off TGA and opens it for reading. The check on the handle is EXPECT_GT because
    // gtest's ASSERT macros need a void function, so after a failed open the caller carries on
    // with a handle that is not positive.
    int32_t Open(uint8_t type, uint8_t depth, uint16_t width) {
        TgaSpec spec;
        spec.imageType = type;
        spec.pixelDepth = depth;
        spec.width = width;
        file_ = std::make_unique<MemoryFile>(BuildTga(spec));
        IFFImageInfo info{};
        int32_t handle = OpenMemory(*file_, IFF_OPEN_READ, &info);
        EXPECT_GT(handle, 0);
        return handle;
    }

    // The query stores a 16-bit value, so the cast to uint16_t brings sizes above 32767 back as
    // positive: 40000 is stored as -25536 and returned as 40000. If nothing were stored, the
    // starting -1 would come back as 65535.
    static int32_t LineBytes(int32_t handle) {
        int16_t reported = -1;
        EXPECT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reported), IFF_OK);
        return static_cast<uint16_t>(reported);
    }

    std::unique_ptr<MemoryFile> file_;
};

// Only 15-bit and 16-bit images change size with the mode: mode 0 keeps 2 bytes a pixel, 200 for
// width 100, while modes 1 to 3 widen to 3 bytes, 300. The other depths give the same size in each
// mode listed.
TEST_F(ControlTest, LineBytesIsTheTrueHostLineSize) {
    struct Case {
        uint8_t type;
        uint8_t depth;
        int32_t sampleMode;
        int32_t lineBytes;  // width 100
    };
    const Case cases[] = {
        {3, 8, 3, 100},  {3, 8, 0, 100},  {1, 8, 1, 100},  {2, 16, 0, 200},  {2, 16, 1, 300},
        {2, 16, 2, 300}, {2, 16, 3, 300}, {2, 15, 0, 200}, {2, 15, 1, 300},  {2, 24, 0, 300},
        {2, 24, 3, 300}, {2, 32, 0, 400}, {2, 32, 2, 400}, {10, 16, 3, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << int(c.depth) << " mode " << c.sampleMode);
        int32_t handle = Open(c.type, c.depth, 100);
        // Set before the size is asked for, because the line size follows the mode in force.
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, c.sampleMode, 0, nullptr), IFF_OK);
        EXPECT_EQ(LineBytes(handle), c.lineBytes);
        EXPECT_EQ(Probe(handle).lineBytes, c.lineBytes);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ControlTest, LineBytesReportsOnlyItsLow16Bits) {
    // 30000 pixels of 3 bytes make 90000, too large for 16 bits; the query gives 90000 - 65536 =
    // 24464, while the handle keeps the full size.
    int32_t handle = Open(2, 24, 30000);
    EXPECT_EQ(Probe(handle).lineBytes, 90000);
    EXPECT_EQ(LineBytes(handle), 90000 & 0xFFFF);
    int32_t raw = 0;
    // Only two bytes are stored.
    std::memset(&raw, 0xAB, sizeof raw);
    ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES | IFFCTL_QUERY, 0, 0, &raw), IFF_OK);
    // Looking at the bytes in memory order shows a store wider than two bytes whatever the byte
    // order: it would overwrite the 0xAB filling at offsets 2 and 3.
    uint8_t bytes[4];
    std::memcpy(bytes, &raw, 4);
    EXPECT_EQ(bytes[2], 0xAB);
    EXPECT_EQ(bytes[3], 0xAB);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// Modes 0 to 4 are accepted after the cut to 16 bits: 0x30004 becomes 4, while 0xFFFF becomes -1
// and is refused. A refusal leaves the mode at 3, which is why each case opens a fresh handle.
TEST_F(ControlTest, SampleModeTakesTheLow16BitsSignExtended) {
    struct Case {
        int32_t value;
        int32_t status;
        int32_t sampleMode;  // afterwards, from a start of 3
    };
    const Case cases[] = {
        {0, IFF_OK, 0},        {1, IFF_OK, 1},        {0x10001, IFF_OK, 1},       {0x7FFF0002, IFF_OK, 2},
        {4, IFF_OK, 4},        {0x30004, IFF_OK, 4},  {0xFFFF, IFF_ERR_PARAM, 3}, {-1, IFF_ERR_PARAM, 3},
        {5, IFF_ERR_PARAM, 3}, {7, IFF_ERR_PARAM, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        int32_t handle = Open(2, 16, 10);
        EXPECT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, c.value, 0, nullptr), c.status);
        EXPECT_EQ(Probe(handle).sampleMode, c.sampleMode);
        // Ten pixels take 20 bytes as stored words in mode 0 and 30 in the others, so this also
        // shows that a refused value left the line size alone.
        EXPECT_EQ(LineBytes(handle), c.sampleMode == 0 ? 20 : 30);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(ControlTest, StatusReportsTheLastStatus) {
    int32_t handle = Open(2, 24, 10);
    int32_t status = -1;
    EXPECT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_OK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // A compressed image being written refuses to seek, and keeps that status.
    MemoryFile file;
    handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 10, 2));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_OK);
    ASSERT_EQ(IFFSeek(handle, 1), IFF_ERR_NOSEEK);
    // Reset so that the value checked below can only come from this second query.
    status = -1;
    EXPECT_EQ(IFFControl(handle, IFFCTL_STATUS | IFFCTL_QUERY, 0, 0, &status), IFF_OK);
    EXPECT_EQ(status, IFF_ERR_NOSEEK);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ControlTest, UnknownCodesAndMissingDataAreRefused) {
    int32_t handle = Open(2, 24, 10);
    // The code itself is not cut to 16 bits as the sample mode's value is: 0x10000 and 0x18000 are
    // refused as unknown.
    for (int32_t code : {12, 13, 0x800C, 0x10000, 0x18000, -1, INT32_MIN}) {
        SCOPED_TRACE(code);
        int32_t data = 77;
        EXPECT_EQ(IFFControl(handle, code, 0, 0, &data), IFF_ERR_UNSUPPORTED);
        EXPECT_EQ(data, 77);
    }
    for (int32_t code :
         {IFFCTL_STATUS, IFFCTL_LINEBYTES, IFFCTL_PALETTE, IFFCTL_PALETTE | IFFCTL_QUERY, IFFCTL_HEADER,
          IFFCTL_HEADER | IFFCTL_QUERY, IFFCTL_IMAGEID, IFFCTL_IMAGEID | IFFCTL_QUERY,
          IFFCTL_MAPDATA | IFFCTL_QUERY, IFFCTL_EXTENSION, IFFCTL_EXTENSION | IFFCTL_QUERY}) {
        EXPECT_EQ(IFFControl(handle, code, 0, 0, nullptr), IFF_ERR_PARAM) << code;
    }
    EXPECT_EQ(Probe(handle).lastStatus, IFF_OK) << "control requests record nothing";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

// The packet rule is chosen once, on a run-length writing handle before its
// first line; every other request changes nothing and says so.
TEST_F(ControlTest, PacketRuleIsChosenBeforeTheFirstLineOfARunLengthImage) {
    // Starts at -1 so that a query which stores nothing cannot pass for a rule.
    const auto query = [](int32_t handle) {
        int16_t rule = -1;
        EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS | IFFCTL_QUERY, 0, 0, &rule), IFF_OK);
        return rule;
    };
    MemoryFile written;
    int32_t handle = OpenForWriting(written, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 4, 3));
    ASSERT_GT(handle, 0);
    EXPECT_EQ(query(handle), IFF_PACKETS_STANDARD) << "the standard rule until asked";
    // Here the whole 32-bit value counts: 0x10001 is refused, though the sample mode takes the
    // same number as 1.
    for (int32_t value : {2, -1, 0x10001, 0x10000, INT32_MIN}) {
        EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, value, 0, nullptr), IFF_ERR_PARAM) << value;
        EXPECT_EQ(query(handle), IFF_PACKETS_STANDARD) << value;
    }
    EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, nullptr), IFF_OK);
    EXPECT_EQ(query(handle), IFF_PACKETS_COMPACT);
    EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_STANDARD, 0, nullptr), IFF_OK);
    EXPECT_EQ(query(handle), IFF_PACKETS_STANDARD);
    // The rule can be switched back and forth until a line is written; this last choice is the one
    // the rows are packed with.
    EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, nullptr), IFF_OK);
    EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS | IFFCTL_QUERY, 0, 0, nullptr), IFF_ERR_PARAM);
    // 4 pixels of 3 equal bytes, so a row is a single run.
    const std::vector<uint8_t> line(12, 0x41);
    ASSERT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
    // After the first line the rule stays, whichever is asked for.
    for (int32_t value : {IFF_PACKETS_STANDARD, IFF_PACKETS_COMPACT}) {
        EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, value, 0, nullptr), IFF_ERR_PARAM) << value;
        EXPECT_EQ(query(handle), IFF_PACKETS_COMPACT);
    }
    // Gives the second of the two packets expected below. In each, 83 is the run flag 0x80 plus
    // the count less one, 4 - 1 = 3, followed by one 3-byte pixel.
    ASSERT_EQ(IFFPutLine(handle, 1, line.data()), IFF_OK);
    EXPECT_EQ(Probe(handle).lastStatus, IFF_OK) << "control requests record nothing";
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // One compact run of 4 pixels a row.
    EXPECT_EQ(BytesFrom(written, 18), Hex("83 41 41 41 83 41 41 41"));

    // An uncompressed writing handle has one rule and reports it; a reading handle has none.
    MemoryFile raw;
    handle = OpenForWriting(raw, WriteInfo(IFF_COLOR_GRAY, 8, IFF_COMPRESS_NONE, 4, 3));
    ASSERT_GT(handle, 0);
    for (int32_t value : {IFF_PACKETS_STANDARD, IFF_PACKETS_COMPACT}) {
        EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, value, 0, nullptr), IFF_ERR_PARAM) << value;
    }
    EXPECT_EQ(query(handle), IFF_PACKETS_STANDARD);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    // Type 10 is run-length, so the refusals below come from the handle being a reading one, not
    // from the image being uncompressed.
    handle = Open(10, 24, 10);
    int16_t untouched = 77;
    for (int32_t value : {IFF_PACKETS_STANDARD, IFF_PACKETS_COMPACT}) {
        EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, value, 0, nullptr), IFF_ERR_PARAM) << value;
    }
    EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS | IFFCTL_QUERY, 0, 0, &untouched), IFF_ERR_PARAM);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ControlTest, PaletteQueryReports768ForEveryReadingHandle) {
    int32_t handle = Open(2, 24, 10);
    int16_t size = 0;
    EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE | IFFCTL_QUERY, 0, 0, &size), IFF_OK);
    EXPECT_EQ(size, 768);
    uint8_t palette[768] = {};
    // A size of 768 does not promise a palette: this true-colour image answers the query but
    // refuses the palette itself.
    EXPECT_EQ(IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette), IFF_ERR_UNSUPPORTED);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

TEST_F(ControlTest, ControlRequestsAllocateNothing) {
    int32_t handle = Open(2, 16, 10);
    // Counted after the open, so that only the requests in the loop are measured.
    const int64_t before = PlatformAllocationsMade();
    int32_t data[2] = {};
    for (int i = 0; i < 100; ++i) {
        // Cycles through modes 0 to 3, so the line size of this 16-bit image keeps changing
        // between 20 and 30 without an allocation.
        ASSERT_EQ(IFFControl(handle, IFFCTL_SAMPLEMODE, i % 4, 0, nullptr), IFF_OK);
        ASSERT_EQ(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, data), IFF_OK);
        ASSERT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, data), IFF_OK);
    }
    EXPECT_EQ(PlatformAllocationsMade(), before);
    EXPECT_EQ(IFFClose(handle), IFF_OK);
}

}  // namespace
}  // namespace tgaiff::test
