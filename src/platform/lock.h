// A process-wide lock that needs no initialisation call, for the handle
// registry. The Windows build uses the system's own lock, since the default
// MinGW thread model has no std::mutex.
#pragma once

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace tgaiff {

struct PlatformLock {
#if defined(_WIN32)
    void *state = nullptr;  // an SRWLOCK, whose initial value is all zero
#else
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
#endif
};

void AcquireLock(PlatformLock &lock);
void ReleaseLock(PlatformLock &lock);

// Holds a lock for the rest of a scope.
class LockGuard {
public:
    explicit LockGuard(PlatformLock &lock) : lock_(lock) { AcquireLock(lock_); }
    ~LockGuard() { ReleaseLock(lock_); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

private:
    PlatformLock &lock_;
};

}  // namespace tgaiff
