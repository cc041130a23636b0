// What moving the same bytes costs without any image code: memcpy of the
// pixel bytes, and read(2) and write(2) of a whole file, in one call or one
// row a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgaiff::bench {

void CopyBytes(uint8_t *to, const uint8_t *from, size_t count);

// Reads the file at `path` into `into`, which holds its size.
[[nodiscard]] bool ReadWholeFile(const char *path, std::vector<uint8_t> &into);

// Creates or empties the file at `path` and writes `bytes`.
[[nodiscard]] bool WriteWholeFile(const char *path, const std::vector<uint8_t> &bytes);

// The same, the header first and then one call for each of `rows` equal
// parts of the rest (the last takes what is left over): what a plug-in that
// moves one row a call pays in calls.
[[nodiscard]] bool ReadFileByRows(const char *path, int32_t rows, std::vector<uint8_t> &into);
[[nodiscard]] bool WriteFileByRows(const char *path, int32_t rows, const std::vector<uint8_t> &bytes);

// From the last of `rows` evenly spaced places in the file at `path` to the
// first, one lseek(2) and one read(2) of `chunk` bytes each: what a reader
// that refills `chunk` bytes after every seek back pays in reading alone.
[[nodiscard]] bool ReadChunksBackward(const char *path, int32_t rows, size_t chunk,
                                      std::vector<uint8_t> &into);

}  // namespace tgaiff::bench
