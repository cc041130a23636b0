// A file held whole in memory, reached by the plug-in through the tool's own
// callback table: standard input read through the plug-in, and a TGA file
// written for standard output, where the plug-in cannot seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::tool {

// What IFFOpen receives as its name with IFF_OPEN_PROCS64; the open callback
// finds the record behind the table, as the table's address is the record's.
// The record must outlive the handle.
struct MemoryFile {
    IFFFileProcs64 procs;
    const std::vector<uint8_t> *source;  // reading: the bytes, kept alive by the caller
    std::vector<uint8_t> *target;        // writing: grows as the plug-in writes
    int64_t position;
};

// A record whose callbacks read `bytes` and refuse to write.
[[nodiscard]] MemoryFile MemoryFileForReading(const std::vector<uint8_t> &bytes);

// A record whose callbacks write into `bytes`, emptied at open.
[[nodiscard]] MemoryFile MemoryFileForWriting(std::vector<uint8_t> &bytes);

}  // namespace tgaiff::tool
