#include "read/row_index.h"

#include <cstddef>
#include <cstring>

#include "frame/file_procs.h"
#include "frame/tga_format.h"

namespace tgaiff {

namespace {

constexpr int32_t kVersionAt = 0;
constexpr int32_t kHeaderAt = 4;
constexpr int32_t kDataOffsetAt = kHeaderAt + kTgaHeaderBytes;
constexpr int32_t kStepAt = kDataOffsetAt + 8;
constexpr int32_t kEntryCountAt = kStepAt + 4;
constexpr int32_t kEntriesAt = kEntryCountAt + 4;
static_assert(kEntriesAt + 8 == kRowIndexFixedBytes, "the fixed part is the fields and the checksum");

// Every row has an entry: the checkpoints are kept that way.
constexpr uint32_t kRowStep = 1;

void PutUint32(uint8_t *at, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutUint64(uint8_t *at, uint64_t value) {
    for (int32_t i = 0; i < 8; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

[[nodiscard]] uint32_t GetUint32(const uint8_t *at) {
    uint32_t value = 0;
    for (int32_t i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

[[nodiscard]] uint64_t GetUint64(const uint8_t *at) {
    uint64_t value = 0;
    for (int32_t i = 7; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// FNV-1a: every change of a single byte changes the result, since each step
// is a bijection of the running value.
[[nodiscard]] uint64_t ChecksumOf(const uint8_t *bytes, int32_t count) {
    uint64_t hash = 14695981039346656037ULL;
    for (int32_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    }
    return hash;
}

[[nodiscard]] constexpr int32_t IndexBytesFor(int32_t entries) {
    return kRowIndexFixedBytes + entries * kRowIndexEntryBytes;
}

[[nodiscard]] RowCheckpoint EntryAt(const uint8_t *bytes, int32_t row) {
    return RowCheckpoint{GetUint64(bytes + kEntriesAt + std::ptrdiff_t{row} * kRowIndexEntryBytes)};
}

// Whether the entries can describe this image's stream: the first row
// starts the stream, each row starts after the one before, and no row
// starts further on than the rows before it could reach. A row takes at
// most 1 + pixelBytes bytes a pixel (each pixel a run of its own), so row r
// starts within r x width x (1 + pixelBytes) bytes of the stream's start;
// which also keeps every offset far inside the checkpoint's 57 bits.
// Entries that pass can still lie: decoding from them stays within the
// buffers all the same, and gives wrong pixels or a failed line.
[[nodiscard]] bool EntriesFitTheImage(const IFFHandle &handle, const uint8_t *bytes, int32_t entries) {
    if (EntryAt(bytes, 0).word != MakeRowCheckpoint(handle.dataOffset, 0).word) {
        return false;
    }
    const int64_t rowReach = int64_t{handle.width} * (1 + handle.pixelBytes);
    for (int32_t row = 1; row < entries; ++row) {
        const RowCheckpoint before = EntryAt(bytes, row - 1);
        const RowCheckpoint entry = EntryAt(bytes, row);
        if (entry.word <= before.word || PacketOffsetOf(entry) > handle.dataOffset + row * rowReach) {
            return false;
        }
        // Rows that start in the same packet are a whole row of its pixels apart.
        if (PacketOffsetOf(entry) == PacketOffsetOf(before) &&
            PixelsTakenOf(entry) - PixelsTakenOf(before) != handle.width) {
            return false;
        }
    }
    // Rows the handle has decoded itself must agree.
    const int32_t known = entries < handle.read.checkpointRows ? entries : handle.read.checkpointRows;
    for (int32_t row = 0; row < known; ++row) {
        if (EntryAt(bytes, row).word != handle.read.checkpoints[row].word) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t RowIndexBytes(const IFFHandle &handle) {
    // At most 65535 entries: about 512 KiB.
    return IndexBytesFor(handle.read.checkpointRows);
}

void CopyRowIndex(const IFFHandle &handle, uint8_t *into) {
    const int32_t entries = handle.read.checkpointRows;
    PutUint32(into + kVersionAt, kRowIndexVersion);
    std::memcpy(into + kHeaderAt, handle.read.headerBytes, kTgaHeaderBytes);
    PutUint64(into + kDataOffsetAt, static_cast<uint64_t>(handle.dataOffset));
    PutUint32(into + kStepAt, kRowStep);
    PutUint32(into + kEntryCountAt, static_cast<uint32_t>(entries));
    for (int32_t row = 0; row < entries; ++row) {
        PutUint64(into + kEntriesAt + std::ptrdiff_t{row} * kRowIndexEntryBytes,
                  handle.read.checkpoints[row].word);
    }
    const int32_t checksumAt = IndexBytesFor(entries) - 8;
    PutUint64(into + checksumAt, ChecksumOf(into, checksumAt));
}

Status AdoptRowIndex(IFFHandle &handle, const uint8_t *bytes, int32_t size) {
    // No index of this image is shorter than one entry or longer than one
    // entry a row; the bound is checked before a byte is read.
    if (bytes == nullptr || size < IndexBytesFor(1) || size > IndexBytesFor(handle.height)) {
        return Status::kParam;
    }
    const int32_t checksumAt = size - 8;
    if (GetUint32(bytes + kVersionAt) != kRowIndexVersion ||
        GetUint64(bytes + checksumAt) != ChecksumOf(bytes, checksumAt)) {
        return Status::kData;
    }
    const uint32_t entries = GetUint32(bytes + kEntryCountAt);
    // `size` bounds the entries by the image's height, which fits in 16 bits.
    if (entries < 1 || entries > static_cast<uint32_t>(handle.height) ||
        IndexBytesFor(static_cast<int32_t>(entries)) != size) {
        return Status::kData;
    }
    if (std::memcmp(bytes + kHeaderAt, handle.read.headerBytes, kTgaHeaderBytes) != 0 ||
        GetUint64(bytes + kDataOffsetAt) != static_cast<uint64_t>(handle.dataOffset) ||
        GetUint32(bytes + kStepAt) != kRowStep) {
        return Status::kData;
    }
    if (!EntriesFitTheImage(handle, bytes, static_cast<int32_t>(entries))) {
        return Status::kData;
    }
    // Rows the handle's seek cannot reach (beyond 2 GiB through a 32-bit
    // table) stay without a checkpoint, and so does every row after them,
    // as when the handle decodes them itself.
    const int64_t farthest = FarthestSeekOffset(handle.procs);
    for (auto row = handle.read.checkpointRows; row < static_cast<int32_t>(entries); ++row) {
        const RowCheckpoint entry = EntryAt(bytes, row);
        if (PacketOffsetOf(entry) > farthest) {
            break;
        }
        handle.read.checkpoints[row] = entry;
        handle.read.checkpointRows = row + 1;
    }
    return Status::kOk;
}

}  // namespace tgaiff
