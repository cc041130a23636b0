// The fuzz targets' in-memory file: the tests' one, with one handle at a time
// on it, its calls counted but not recorded, and a cap on its size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "memory_file.h"

namespace tgaiff::fuzz {

struct FuzzFile : test::MemoryFile {
    // A host may seek a writing handle far out, but the fuzzer's memory is not
    // the plug-in's to spend: a write that would make a file larger fails.
    static constexpr int64_t kLargestFile = int64_t{16} << 20;

    explicit FuzzFile(std::vector<uint8_t> contents = {}) : MemoryFile(std::move(contents)) {
        oneOpenAtATime = true;
        recordCalls = false;
        largestSize = kLargestFile;
    }
};

using test::OpenMemory;

}  // namespace tgaiff::fuzz
