#include "baselines.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tgaiff::bench {

void CopyBytes(uint8_t *to, const uint8_t *from, size_t count) {
    std::memcpy(to, from, count);
}

bool ReadWholeFile(const char *path, std::vector<uint8_t> &into) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = read(fd, into.data() + done, into.size() - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return close(fd) == 0 && done == into.size();
}

bool WriteWholeFile(const char *path, const std::vector<uint8_t> &bytes) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return close(fd) == 0 && done == bytes.size();
}

}  // namespace tgaiff::bench
