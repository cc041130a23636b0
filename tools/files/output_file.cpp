#include "files/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

// Names tried before giving up; a clash needs someone guessing 64 random bits.
constexpr int kNameAttempts = 16;

// The name the signal handler removes: fixed storage, since a handler may not allocate.
char pendingTemporary[4096];
volatile std::sig_atomic_t hasPendingTemporary = 0;

void Remember(const std::string &path) {
    if (path.size() < sizeof pendingTemporary) {
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
        hasPendingTemporary = 1;
    }
}

void Forget() {
    hasPendingTemporary = 0;
}

#if defined(_WIN32)
int CreateExclusive(const std::string &path) {
    return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int CloseDescriptor(int descriptor) {
    return _close(descriptor);
}
bool Replace(const std::string &from, const std::string &to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}
#else
// Exclusive creation refuses an existing name, a symbolic link included; the
// mode is an ordinary output's, the user's umask applied.
int CreateExclusive(const std::string &path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}
int CloseDescriptor(int descriptor) {
    return close(descriptor);
}
bool Replace(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

[[nodiscard]] std::string RandomSuffix() {
    std::random_device device;
    const uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The folder part of `path` with its separator ("" for a bare name), and the name.
void SplitPath(const std::string &path, std::string &folder, std::string &name) {
    const size_t end = path.find_last_of("/\\");
    folder = end == std::string::npos ? "" : path.substr(0, end + 1);
    name = end == std::string::npos ? path : path.substr(end + 1);
}

}  // namespace

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) {
        (void)CloseDescriptor(descriptor_);
    }
    if (!temporaryPath_.empty()) {
        Forget();
        (void)std::remove(temporaryPath_.c_str());
    }
}

bool OutputFile::Create(const std::string &path, Failure &failure) {
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    if (name.empty()) {
        return Fail(failure, "creating the output", "the name ends in a folder separator");
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Hidden, and named after the output, so a left-over one (after a crash) explains itself.
        const std::string candidate = folder + "." + name + ".tgaiff-" + RandomSuffix();
        descriptor_ = CreateExclusive(candidate);
        if (descriptor_ >= 0) {
            Remember(candidate);
            path_ = path;
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const std::string where = folder.empty() ? "the current folder" : "'" + folder + "'";
    return Fail(failure, "creating a temporary file in " + where, SystemReason(errno));
}

bool OutputFile::Commit(Failure &failure) {
    if (!Replace(temporaryPath_, path_)) {
        return Fail(failure, "renaming the finished output into place", SystemReason(errno));
    }
    Forget();
    temporaryPath_.clear();
    return true;
}

#if defined(_WIN32)
void RemoveTemporaryOnSignals() {}
#else
namespace {

void RemoveAndReraise(int signal) {
    if (hasPendingTemporary != 0) {
        (void)unlink(pendingTemporary);
    }
    std::signal(signal, SIG_DFL);
    (void)raise(signal);
}

}  // namespace

void RemoveTemporaryOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveAndReraise;
        sigemptyset(&action.sa_mask);
        (void)sigaction(signal, &action, nullptr);
    }
}
#endif

}  // namespace tgaiff::tool
