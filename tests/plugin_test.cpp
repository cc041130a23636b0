#include "plugin_test.h"

#include "counting_heap.h"
#include "tga_builder.h"

namespace tgaiff::test {

namespace {

// The handle registry obtains its table with the first handle and keeps it;
// opening one image before any test keeps that table out of every count.
class RegistryWarmUp : public ::testing::Environment {
public:
    void SetUp() override {
        MemoryFile file(BuildTga(TgaSpec{}));
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(IFFClose(handle), IFF_OK);
    }
};

const auto *const warmUp = ::testing::AddGlobalTestEnvironment(new RegistryWarmUp);

}  // namespace

void PluginTest::SetUp() {
    PlatformFailAllocation(0);
    baseline_ = PlatformOutstandingAllocations();
}

void PluginTest::TearDown() {
    PlatformFailAllocation(0);
}

int64_t PluginTest::AllocationsLeft() const {
    return PlatformOutstandingAllocations() - baseline_;
}

}  // namespace tgaiff::test
