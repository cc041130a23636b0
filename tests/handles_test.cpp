// Handle values: every entry point accepts only live handles, and handles
// opened and closed on many threads at once stay apart.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "plugin_test.h"
#include "tga_builder.h"

namespace tgaiff::test {
namespace {

class HandlesTest : public PluginTest {};

std::vector<uint8_t> Image(uint16_t width, uint16_t height) {
    TgaSpec spec;
    spec.width = width;
    spec.height = height;
    return BuildTga(spec);
}

// Every entry point that takes a handle, called with `handle`; all must refuse it.
void ExpectRefusedEverywhere(int32_t handle) {
    SCOPED_TRACE(testing::Message() << "handle " << handle);
    uint8_t line[64] = {};
    int32_t data = 0;
    EXPECT_EQ(IFFGetLine(handle, 1, line), IFF_ERR_PARAM);
    EXPECT_EQ(IFFPutLine(handle, 1, line), IFF_ERR_PARAM);
    EXPECT_EQ(IFFSeek(handle, 0), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &data), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(handle, 99, 0, 0, &data), IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(handle), IFF_ERR_PARAM);
    // A count of 0 succeeds before the handle is looked at.
    EXPECT_EQ(IFFGetLine(handle, 0, line), IFF_OK);
    EXPECT_EQ(IFFPutLine(handle, 0, line), IFF_OK);
}

TEST_F(HandlesTest, ValuesThatNameNoLiveImageAreRefused) {
    MemoryFile file(Image(2, 2));
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(IFFClose(handle), IFF_OK);
    for (int32_t value : {handle, 0, -1, -handle, INT32_MIN, 1 << 30, 12345, INT32_MAX}) {
        ExpectRefusedEverywhere(value);
    }
    EXPECT_EQ(file.closes, 1);
}

TEST_F(HandlesTest, ReusedSlotsGetNewValues) {
    std::set<int32_t> seen;
    MemoryFile file(Image(2, 2));
    for (int i = 0; i < 1000; ++i) {
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        EXPECT_TRUE(seen.insert(handle).second) << "value " << handle << " came back";
        ASSERT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(HandlesTest, ManyLiveHandlesStayApart) {
    constexpr int kImages = 300;  // enough to grow the registry several times
    std::vector<std::unique_ptr<MemoryFile>> files;
    std::vector<int32_t> handles;
    for (int i = 0; i < kImages; ++i) {
        files.push_back(std::make_unique<MemoryFile>(Image(static_cast<uint16_t>(i + 1), 1)));
        IFFImageInfo info{};
        handles.push_back(OpenMemory(*files.back(), IFF_OPEN_READ, &info));
        ASSERT_GT(handles.back(), 0);
    }
    for (int i = 0; i < kImages; ++i) {
        int16_t lineBytes = 0;
        ASSERT_EQ(IFFControl(handles[i], IFFCTL_LINEBYTES, 0, 0, &lineBytes), IFF_OK);
        EXPECT_EQ(lineBytes, 3 * (i + 1));
    }
    for (int i = 0; i < kImages; i += 2) {
        ASSERT_EQ(IFFClose(handles[i]), IFF_OK);
    }
    for (int i = 1; i < kImages; i += 2) {
        EXPECT_EQ(RecordOf(handles[i]).width, i + 1);
        ASSERT_EQ(IFFClose(handles[i]), IFF_OK);
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(HandlesTest, ThreadsOpeningTheirOwnImagesSeeOnlyTheirOwn) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            auto width = static_cast<uint16_t>(t + 1);
            MemoryFile file(Image(width, static_cast<uint16_t>(2 * t + 1)));
            for (int round = 0; round < kRounds; ++round) {
                IFFImageInfo info{};
                int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
                int16_t lineBytes = 0;
                bool good = handle > 0 && info.width == width && info.height == 2 * t + 1 &&
                            IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) == IFF_OK &&
                            lineBytes == 3 * width && IFFClose(handle) == IFF_OK;
                failures[t] += good ? 0 : 1;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

}  // namespace
}  // namespace tgaiff::test
