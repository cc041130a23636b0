// An in-memory file behind an IFFFileProcs table: a host's own callbacks at
// their cheapest, one file open at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::bench {

struct MemoryFile {
    // First member: IFFOpen hands this table's address to the open callback
    // as the name, and that address leads back to the file.
    IFFFileProcs procs;
    std::vector<uint8_t> bytes;  // room for the largest file, obtained once
    size_t size = 0;
    size_t position = 0;

    MemoryFile();
    // Holds `contents`, with room for `capacity` bytes when written.
    MemoryFile(const std::vector<uint8_t> &contents, size_t capacity);

    [[nodiscard]] std::vector<uint8_t> Contents() const;
};

}  // namespace tgaiff::bench
