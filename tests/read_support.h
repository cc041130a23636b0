// Helpers of the line-reading tests: opening a file held in memory and
// reading lines into host buffers poisoned beforehand, so that any byte a
// call leaves unwritten, or writes too far, shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory_file.h"
#include "tga_builder.h"

namespace tgaiff::test {

inline constexpr uint8_t kPoison = 0xA5;

// Bytes past the requested lines that must stay poisoned.
inline constexpr size_t kGuardBytes = 32;

struct Lines {
    int32_t status;
    std::vector<uint8_t> bytes;  // count x lineBytes, the guard bytes removed
    bool guardIntact;
};

// One IFFGetLine call for `count` lines of `lineBytes` bytes each.
[[nodiscard]] Lines GetLines(int32_t handle, uint32_t count, int32_t lineBytes);

// The host line size the handle reports.
[[nodiscard]] int32_t LineBytesOf(int32_t handle);

// Opens `file` for reading; 0 when the open fails.
[[nodiscard]] int32_t OpenForReading(MemoryFile &file, IFFImageInfo *info = nullptr);

// Every host line of `file`, read one call per line; empty when one fails.
[[nodiscard]] std::vector<std::vector<uint8_t>> ReadAllLines(const std::vector<uint8_t> &file,
                                                             int32_t sampleMode = IFF_SAMPLES_REPLICATED);

}  // namespace tgaiff::test
