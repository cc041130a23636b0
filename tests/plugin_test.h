// Common ground of the plug-in tests: every test starts with no fault
// planned and ends by checking that nothing it opened stayed allocated.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "frame/handle.h"
#include "memory_file.h"
#include "tgaiff.h"

namespace tgaiff::test {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Allocations outstanding beyond those at the start of the test.
    [[nodiscard]] int64_t AllocationsLeft() const;

    // The internal record behind a live handle value.
    [[nodiscard]] static IFFHandle &RecordOf(int32_t handle);

private:
    int64_t baseline_ = 0;
};

}  // namespace tgaiff::test
