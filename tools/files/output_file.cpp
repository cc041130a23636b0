#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "platform/lock.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>

#include <thread>
#endif

namespace tgaiff::tool {

namespace {

// Names tried before giving up; a clash needs someone guessing 64 random bits.
constexpr int kNameAttempts = 16;

// The temporary files being written, by any thread. Creating, renaming and
// removing one, and the removal of them all on a signal, each hold the lock,
// so an interrupted run leaves every output whole or untouched. Never
// destroyed, as a signal may come while the program ends.
struct Temporaries {
    Lock lock;
    std::set<std::string> paths;
};

Temporaries &Pending() {
    static auto *temporaries = new Temporaries;
    return *temporaries;
}

#if defined(_WIN32)
int CreateExclusive(const std::string &path, int /*mode*/) {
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
// user's umask applies on top of `mode`.
int CreateExclusive(const std::string &path, int mode) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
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

// What the file an output replaces says about the new one.
struct Replaced {
    bool exists = false;
    bool writable = true;
    int mode = 0666;  // the permission bits a new file asks for; the umask narrows them
#if !defined(_WIN32)
    uid_t owner = 0;
    gid_t group = 0;
#endif
};

#if defined(_WIN32)
std::string FollowLinks(const std::string &path) {
    return path;
}

Replaced Inspect(const std::string &path) {
    Replaced replaced;
    struct _stat64 status {};
    if (_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFREG) != 0) {
        replaced.exists = true;
        replaced.writable = (status.st_mode & _S_IWRITE) != 0;
    }
    return replaced;
}

// Windows keeps a read-only attribute that stops the replacement; --force clears it.
void AllowReplacing(const std::string &path) {
    (void)_chmod(path.c_str(), _S_IREAD | _S_IWRITE);
}

void TakeOver(int /*descriptor*/, const Replaced & /*replaced*/) {}
#else
// Links this deep are a loop, as the system's own path lookup counts them.
constexpr int kMostLinks = 40;

// The file a chain of symbolic links ends in, which need not exist yet.
std::string FollowLinks(const std::string &path) {
    std::string at = path;
    for (int link = 0; link < kMostLinks; ++link) {
        struct stat status {};
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return at;
        }
        std::string target(static_cast<size_t>(status.st_size) + 256, '\0');
        const ssize_t length = readlink(at.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            return at;
        }
        target.resize(static_cast<size_t>(length));
        std::string folder;
        std::string name;
        SplitPath(at, folder, name);
        at = target[0] == '/' ? target : folder + target;
    }
    return at;
}

Replaced Inspect(const std::string &path) {
    Replaced replaced;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        replaced.exists = true;
        // Write-protected: the user may not write it, or (for root, who may write
        // anything) nobody may, as its owner marked it.
        replaced.writable =
            (access(path.c_str(), W_OK) == 0 || errno != EACCES) && (status.st_mode & 0222) != 0;
        // The permission bits alone: set-user-ID and the like never pass to a new file.
        replaced.mode = static_cast<int>(status.st_mode & 0777);
        replaced.owner = status.st_uid;
        replaced.group = status.st_gid;
    }
    return replaced;
}

void AllowReplacing(const std::string & /*path*/) {}

// The new file takes the old one's owner and group where the user may give
// them (root may), then exactly its permission bits, which the umask may have
// narrowed. Bits for a group the file cannot keep would reach other users, so
// they are dropped.
void TakeOver(int descriptor, const Replaced &replaced) {
    if (!replaced.exists) {
        return;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return;
    }
    if (status.st_uid != replaced.owner || status.st_gid != replaced.group) {
        // A user who may not give the old owner may still give the old group. What the file ends with
        // is read back; were both refused and that read to fail, its group counts as unknown and keeps
        // no bits. (glibc asks for fchown's result to be used, and GCC takes no cast to void for that.)
        if (fchown(descriptor, replaced.owner, replaced.group) != 0 &&
            fchown(descriptor, static_cast<uid_t>(-1), replaced.group) != 0) {
            status.st_gid = static_cast<gid_t>(-1);
        }
        (void)fstat(descriptor, &status);
    }
    const int kept = status.st_gid == replaced.group ? replaced.mode : replaced.mode & ~070;
    (void)fchmod(descriptor, static_cast<mode_t>(kept));
}
#endif

// Under the lock, so that an interrupt removes the temporary file or finds it renamed.
[[nodiscard]] bool RenameIntoPlace(const std::string &temporaryPath, const std::string &path,
                                   Failure &failure) {
    Temporaries &pending = Pending();
    const Held held(pending.lock);
    if (!Replace(temporaryPath, path)) {
        return Fail(failure, "renaming the finished output into place", SystemReason(errno));
    }
    pending.paths.erase(temporaryPath);
    return true;
}

void RemoveTemporary(const std::string &temporaryPath) {
    Temporaries &pending = Pending();
    const Held held(pending.lock);
    (void)std::remove(temporaryPath.c_str());
    pending.paths.erase(temporaryPath);
}

// A sync reaches the file's bytes through any descriptor of it: the
// temporary file may have been given permission bits its owner cannot write.
[[nodiscard]] bool SyncByName(const std::string &path) {
#if defined(_WIN32)
    const int descriptor = _open(path.c_str(), _O_RDWR | _O_BINARY);
    const bool synced = descriptor >= 0 && _commit(descriptor) == 0;
#else
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && fsync(descriptor) == 0;
#endif
    const int error = errno;
    if (descriptor >= 0) {
        (void)CloseDescriptor(descriptor);
    }
    errno = error;
    return synced;
}

}  // namespace

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) {
        (void)CloseDescriptor(descriptor_);
    }
    if (!temporaryPath_.empty()) {
        RemoveTemporary(temporaryPath_);
    }
}

bool OutputFile::Create(const std::string &path, bool force, Failure &failure) {
    const std::string target = FollowLinks(path);
    std::string folder;
    std::string name;
    SplitPath(target, folder, name);
    if (name.empty()) {
        return Fail(failure, "creating the output", "the name ends in a folder separator");
    }
    const Replaced replaced = Inspect(target);
    if (replaced.exists && !replaced.writable) {
        if (!force) {
            return Fail(failure, "not replaced", "the file is write-protected; --force replaces it");
        }
        AllowReplacing(target);
    }
    Temporaries &pending = Pending();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Hidden, and named after the output, so a left-over one (after a crash) explains itself.
        const std::string candidate = folder + "." + name + ".tgaiff-" + RandomSuffix();
        const Held held(pending.lock);
        // A replacement starts readable by its creator alone: until TakeOver has
        // given it the old file's group, the group bits would reach the
        // creator's own group, whose members could open it and keep reading.
        descriptor_ = CreateExclusive(candidate, replaced.exists ? replaced.mode & 0700 : replaced.mode);
        if (descriptor_ >= 0) {
            pending.paths.insert(candidate);
            TakeOver(descriptor_, replaced);
            path_ = target;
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
    if (!RenameIntoPlace(temporaryPath_, path_, failure)) {
        return false;
    }
    temporaryPath_.clear();
    return true;
}

FinishedOutput OutputFile::Release() {
    FinishedOutput finished{temporaryPath_, path_};
    temporaryPath_.clear();
    return finished;
}

bool SyncAndCommit(const FinishedOutput &output, Failure &failure) {
    if (!SyncByName(output.temporaryPath)) {
        const int error = errno;
        RemoveTemporary(output.temporaryPath);
        return Fail(failure, "syncing the finished output to the disk", SystemReason(error));
    }
    if (!RenameIntoPlace(output.temporaryPath, output.path, failure)) {
        RemoveTemporary(output.temporaryPath);
        return false;
    }
    return true;
}

#if defined(_WIN32)
void RemoveTemporaryOnSignals() {}
#else
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The stop signals reach this thread alone, in ordinary code: it removes the
// temporary files under the lock, which it keeps, so that no output is
// renamed into place afterwards, and ends the process by the same signal.
void WatchStopSignals(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    Temporaries &pending = Pending();
    pending.lock.Acquire();
    for (const std::string &path : pending.paths) {
        (void)unlink(path.c_str());
    }
    (void)std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    (void)raise(signal);
    _exit(128 + signal);
}

}  // namespace

void RemoveTemporaryOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kStopSignals) {
        // A signal the caller ignores (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&signals, signal);
        }
    }
    // Every thread started from here on inherits the mask, so none is interrupted.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return;
    }
    try {
        std::thread(WatchStopSignals, signals).detach();
    } catch (const std::system_error &) {
        (void)pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}
#endif

}  // namespace tgaiff::tool
