// Ground of the tests that use real files: a fresh folder per test, removed
// afterwards, and the default file callbacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/default_file_procs.h"
#include "plugin_test.h"

namespace tgaiff::test {

class RealFileTest : public PluginTest {
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] std::string Path(const char *name) const { return (folder_ / name).string(); }
    static void WriteWhole(const std::string &path, const std::vector<uint8_t> &bytes);
    [[nodiscard]] static std::string ReadWhole(const std::string &path);
    // The default seek on `file`, which stands at INT32_MAX: positions go on
    // beyond 32 bits in both directions, and one before the start fails
    // without moving the file.
    void ExpectSeeksBeyond32Bits(int32_t file) const;

    IFFFileProcs64 procs_ = DefaultFileProcs();
    std::filesystem::path folder_;
};

}  // namespace tgaiff::test
