// IFFOpen's arguments and modes, and IFFClose.
#include <gtest/gtest.h>

#include "frame/handle.h"
#include "plugin_test.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

// PluginTest::SetUp records the allocation count before each test, so AllocationsLeft() here
// counts only what a test left behind. Most tests open a MemoryFile through OpenMemory, which adds
// IFF_OPEN_PROCS to the mode, then judge the outcome by the returned code, the recorded callbacks
// and that count.
class OpenCloseTest : public PluginTest {};

std::vector<uint8_t> SmallImage() {
    TgaSpec spec;
    spec.width = 4;
    spec.height = 2;
    return BuildTga(spec);
}

TEST_F(OpenCloseTest, DecodesTheModeBits) {
    struct Mode {
        int32_t mode;
        int32_t openMode;
    };
    // The procs flag is removed, then only the low 15 bits are kept.
    const Mode cases[] = {{0, 0}, {3, 3}, {0x8000, 0}, {0x8003, 3}, {0x10000, 0}, {0x7FFF8000, 0}};
    // Worked through: 0x8003 & 0x7FFF is 3, while 0x10000 and 0x7FFF8000 have none of the low 15
    // bits set and so come out as mode 0, a read.
    for (const Mode &c : cases) {
        SCOPED_TRACE(c.mode);
        MemoryFile file(SmallImage());
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, c.mode, &info);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(Probe(handle).openMode, c.openMode);
        EXPECT_TRUE(Probe(handle).reading);
        EXPECT_EQ(info.width, 4);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }
}

// Mode 2 is refused at open, so no live handle has it; the entry points
// still take it for writing.
TEST_F(OpenCloseTest, ModesZeroAndThreeReadAndOneAndTwoWrite) {
    const struct {
        int32_t openMode;
        bool reading;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(IsReadingMode(c.openMode), c.reading) << c.openMode;
    }
}

TEST_F(OpenCloseTest, RefusesUnknownModesWithoutOpeningAnything) {
    // All of these fit in the low 15 bits, so the mask leaves them as they are; 0x7F3F stays
    // 0x7F3F and does not shrink to a known mode.
    for (int32_t mode : {4, 5, 0x3F, 0x100, 0x7F3F}) {
        SCOPED_TRACE(mode);
        MemoryFile file(SmallImage());
        // The nonzero last value gives the bottomUp check below something to detect: the refused
        // open must still have cleared the field.
        IFFImageInfo info{0, 0, 0, 0, 0, 0, 5};
        EXPECT_EQ(OpenMemory(file, mode, &info), -IFF_ERR_UNSUPPORTED);
        EXPECT_EQ(info.bottomUp, 0);
        EXPECT_TRUE(file.calls.empty());
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

TEST_F(OpenCloseTest, RefusesMissingArguments) {
    MemoryFile file(SmallImage());
    IFFImageInfo info{};
    EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ, nullptr), -IFF_ERR_PARAM);
    EXPECT_EQ(IFFOpen(nullptr, IFF_OPEN_READ, &info), -IFF_ERR_PARAM);
    // With the procs flag the name argument is the callback table, so null here means a missing
    // table, not a missing path.
    EXPECT_EQ(IFFOpen(nullptr, IFF_OPEN_READ | IFF_OPEN_PROCS, &info), -IFF_ERR_PARAM);
    // A table with any empty slot.
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        MemoryFile partial(SmallImage());
        IFFFileProcs *procs = &partial.procs;
        // The five members have different function pointer types; viewing each address as void **
        // lets one loop clear them by index.
        void **slots[] = {reinterpret_cast<void **>(&procs->open), reinterpret_cast<void **>(&procs->close),
                          reinterpret_cast<void **>(&procs->read), reinterpret_cast<void **>(&procs->write),
                          reinterpret_cast<void **>(&procs->seek)};
        *slots[slot] = nullptr;
        EXPECT_EQ(OpenMemory(partial, IFF_OPEN_READ, &info), -IFF_ERR_PARAM);
    }
    // This file was only passed with a null info, so an empty list shows that the refusal came
    // before the open callback.
    EXPECT_TRUE(file.calls.empty());
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(OpenCloseTest, RefusesBothTableFlagsAtOnce) {
    MemoryFile file(SmallImage());
    IFFImageInfo info{};
    // OpenMemory adds IFF_OPEN_PROCS, so the plug-in sees both table flags together.
    EXPECT_EQ(OpenMemory(file, IFF_OPEN_READ | IFF_OPEN_PROCS64, &info), -IFF_ERR_PARAM);
    EXPECT_EQ(OpenMemory(file, IFF_OPEN_WRITE | IFF_OPEN_PROCS64, &info), -IFF_ERR_PARAM);
    EXPECT_TRUE(file.calls.empty());
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(OpenCloseTest, CopiesTheCallbackTable) {
    MemoryFile file(SmallImage());
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    // The host's table need not outlive the call.
    IFFFileProcs saved = file.procs;
    // With every slot emptied, the close below can reach the file only through a table saved at
    // open.
    file.procs = IFFFileProcs{};
    EXPECT_EQ(IFFClose(handle), IFF_OK);
    EXPECT_EQ(file.closes, 1);
    file.procs = saved;
}

TEST_F(OpenCloseTest, CloseReleasesEverythingEvenWhenTheCallbackFails) {
    MemoryFile file(SmallImage());
    // A fault's kind defaults to Fail, so the first close callback returns -1.
    file.faults = {{Callback::Close, 1}};
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    // IFFClose returns its error codes positive, unlike IFFOpen, which negates them because its
    // positive results are handles.
    EXPECT_EQ(IFFClose(handle), IFF_ERR_CLOSE);
    EXPECT_EQ(AllocationsLeft(), 0);
    EXPECT_EQ(IFFClose(handle), IFF_ERR_PARAM) << "the handle is gone";
    // The second IFFClose was refused before it reached the callback, so the count stays at one.
    EXPECT_EQ(file.CountOf(Callback::Close), 1);
}

TEST_F(OpenCloseTest, CloseRefusesValuesThatNameNoHandle) {
    EXPECT_EQ(IFFClose(0), IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(-1), IFF_ERR_PARAM);
    // INT32_MIN has no positive counterpart in 32 bits, so it covers the negative value that
    // cannot be negated.
    EXPECT_EQ(IFFClose(INT32_MIN), IFF_ERR_PARAM);
}

}  // namespace
}  // namespace tgaiff::test
