// The bytes of a row index as a host holds them, for tests that take one
// apart or forge one: where its fields lie and how its checksum is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgaiff::test {

inline constexpr size_t kIndexVersionAt = 0;
inline constexpr size_t kIndexHeaderAt = 4;
inline constexpr size_t kIndexDataOffsetAt = 22;
inline constexpr size_t kIndexStepAt = 30;
inline constexpr size_t kIndexEntryCountAt = 34;
inline constexpr size_t kIndexEntriesAt = 38;
inline constexpr size_t kIndexFixedBytes = 46;  // everything but the entries
inline constexpr size_t kIndexEntryBytes = 8;

// Rewrites the last 8 bytes, the checksum: FNV-1a (64 bits) of every byte
// before them, little-endian.
void ResealRowIndex(std::vector<uint8_t> &index);

// The entry of `row`: its packet's offset shifted left by 7, or'ed with the
// pixels of that packet that rows before took.
[[nodiscard]] uint64_t RowIndexEntry(const std::vector<uint8_t> &index, size_t row);
void SetRowIndexEntry(std::vector<uint8_t> &index, size_t row, uint64_t entry);

}  // namespace tgaiff::test
