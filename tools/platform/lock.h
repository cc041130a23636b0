// A mutual-exclusion lock for the tool's threads. MinGW's default thread
// model has no std::mutex, so Windows builds use a critical section.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace tgaiff::tool {

class Lock {
public:
    Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ~Lock();

    void Acquire();
    void Release();

private:
#if defined(_WIN32)
    CRITICAL_SECTION section_;
#else
    std::mutex mutex_;
#endif
};

// Holds a lock for the life of a scope.
class Held {
public:
    explicit Held(Lock &lock) : lock_(lock) { lock_.Acquire(); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { lock_.Release(); }

private:
    Lock &lock_;
};

}  // namespace tgaiff::tool
