/*
 * Moves whole byte vectors through stdio in one call each, so a caller sees either all the bytes
 * or a failure. UseBinaryStandardStreams has to run before the first transfer, or Windows would
 * translate line-end bytes. The functions share no state beyond the C streams and errno.
 */
#include "files/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

constexpr size_t kChunkBytes = 1 << 16;

}  // namespace

bool IsStandardStream(const char *operand) {
    return std::strcmp(operand, "-") == 0;
}

void UseBinaryStandardStreams() {
#if defined(_WIN32)
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool StandardErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

bool ReadStandardInput(std::vector<uint8_t> &bytes, Failure &failure) {
    bytes.clear();
    try {
        for (;;) {
            const size_t had = bytes.size();
            bytes.resize(had + kChunkBytes);
            // A short count ends the loop: 100000 bytes arrive as 65536, then 34464. Input of
            // exactly 65536 takes a second read, which returns 0.
            const size_t got = std::fread(bytes.data() + had, 1, kChunkBytes, stdin);
            bytes.resize(had + got);
            if (got < kChunkBytes) {
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        return Fail(failure, "reading standard input", "not enough memory to hold it");
    }
    // End of input and a read error both give a short count; only the stream's error flag
    // separates them.
    if (std::ferror(stdin) != 0) {
        return Fail(failure, "reading standard input", SystemReason(errno));
    }
    return true;
}

bool WriteStandardOutput(const std::vector<uint8_t> &bytes, Failure &failure) {
    // Buffered bytes may fail only when flushed, so a full disk can show up there.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        return Fail(failure, "writing standard output", SystemReason(errno));
    }
    return true;
}

std::FILE *OpenMemoryStream(const std::vector<uint8_t> &bytes) {
#if defined(_WIN32)
    // The Windows C library has no memory streams: a temporary file, removed at close, holds the bytes.
    std::FILE *file = std::tmpfile();
    if (file == nullptr) {
        return nullptr;
    }
    // Seeking back lets the reader start at the first byte, and stdio requires it between writing
    // and reading.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0 ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        // Closing may overwrite errno, which the caller reads.
        const int error = errno;
        (void)std::fclose(file);
        errno = error;
        return nullptr;
    }
    return file;
#else
    // Read only: the stream never writes into the bytes.
    return fmemopen(const_cast<uint8_t *>(bytes.data()), bytes.size(), "rb");
#endif
}

}  // namespace tgaiff::tool
