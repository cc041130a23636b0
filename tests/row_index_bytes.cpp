/*
 * Reads and edits a row index byte by byte, low byte first, whatever the host's own byte order.
 * Setting an entry leaves the checksum stale until ResealRowIndex runs.
 */
#include "row_index_bytes.h"

namespace tgaiff::test {

void ResealRowIndex(std::vector<uint8_t> &index) {
    if (index.size() < 8) {
        return;
    }
    uint64_t hash = 14695981039346656037ULL;
    const size_t end = index.size() - 8;
    for (size_t i = 0; i < end; ++i) {
        hash = (hash ^ index[i]) * 1099511628211ULL;
    }
    for (size_t i = 0; i < 8; ++i) {
        index[end + i] = static_cast<uint8_t>(hash >> (8 * i));
    }
}

uint64_t RowIndexEntry(const std::vector<uint8_t> &index, size_t row) {
    uint64_t entry = 0;
    // Counts from 7 down to 0, so row 2 is read from byte 61 back to byte 54.
    for (size_t i = 8; i-- > 0;) {
        entry = (entry << 8) | index[kIndexEntriesAt + row * kIndexEntryBytes + i];
    }
    return entry;
}

void SetRowIndexEntry(std::vector<uint8_t> &index, size_t row, uint64_t entry) {
    for (size_t i = 0; i < 8; ++i) {
        index[kIndexEntriesAt + row * kIndexEntryBytes + i] = static_cast<uint8_t>(entry >> (8 * i));
    }
}

}  // namespace tgaiff::test
