/*
 * Settles by stat whether a named input can be read at all and, for a regular file named as TGA,
 * reads its first bytes so that FormatFromBytes can correct the format. StatPath leaves its reason
 * in errno, which ExamineInput hands on to FailOpening at once, before another call can change it.
 * The file opened for the look is closed again before the answer is returned.
 */
#include "formats/input_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tgaiff.h"

namespace tgaiff::tool {

namespace {

// The longest signature FormatFromBytes looks at: PNG's.
constexpr size_t kSignatureBytes = 8;

[[nodiscard]] bool FailOpening(Failure &failure, int error) {
    return FailWithStatusAndError(failure, "opening for reading", IFF_ERR_OPEN, error);
}

#if defined(_WIN32)
[[nodiscard]] bool StatPath(const std::string &path, bool &folder, bool &regular) {
    struct _stat64 status {};
    if (_stat64(path.c_str(), &status) != 0) {
        return false;
    }
    folder = (status.st_mode & _S_IFDIR) != 0;
    regular = (status.st_mode & _S_IFREG) != 0;
    return true;
}
#else
[[nodiscard]] bool StatPath(const std::string &path, bool &folder, bool &regular) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    folder = S_ISDIR(status.st_mode);
    regular = S_ISREG(status.st_mode);
    return true;
}
#endif

}  // namespace

bool ExamineInput(const std::string &path, FileFormat &format, Failure &failure) {
    bool folder = false;
    bool regular = false;
    if (!StatPath(path, folder, regular)) {
        return FailOpening(failure, errno);
    }
    // Tested before the format, so a folder is refused whatever its name ends in.
    if (folder) {
        return Fail(failure, "is a folder", "");
    }
    // A pipe's first bytes would be gone for the reader: only a regular file is looked into.
    if (format != FileFormat::kTga || !regular) {
        return true;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return FailOpening(failure, errno);
    }
    std::vector<uint8_t> start(kSignatureBytes);
    // Cut to what was read: a file of three bytes gives a vector of three, an empty file an empty
    // one.
    start.resize(std::fread(start.data(), 1, start.size(), file));
    (void)std::fclose(file);
    format = FormatFromBytes(start);
    return true;
}

// Whatever is not kPng is called Netpbm here, so `found` must not be kTga.
bool FailNotTga(Failure &failure, FileFormat found) {
    return Fail(failure, "opening for reading",
                std::string("the file holds a ") + (found == FileFormat::kPng ? "PNG" : "Netpbm") +
                    " image, not a TGA image");
}

}  // namespace tgaiff::tool
