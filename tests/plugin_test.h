// Common ground of the plug-in tests: every test starts with no fault
// planned and ends by checking that nothing it opened stayed allocated.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "memory_file.h"
#include "record_probe.h"
#include "tgaiff.h"

namespace tgaiff::test {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Allocations outstanding beyond those at the start of the test.
    [[nodiscard]] int64_t AllocationsLeft() const;

private:
    int64_t baseline_ = 0;
};

}  // namespace tgaiff::test
