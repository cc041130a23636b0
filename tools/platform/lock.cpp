/*
 * Forwards each call to the platform's own lock. A CRITICAL_SECTION can be entered again by its
 * owner but a std::mutex can't, so don't nest Acquire.
 */
#include "platform/lock.h"

namespace tgaiff::tool {

#if defined(_WIN32)
Lock::Lock() {
    InitializeCriticalSection(&section_);
}
Lock::~Lock() {
    DeleteCriticalSection(&section_);
}
void Lock::Acquire() {
    EnterCriticalSection(&section_);
}
void Lock::Release() {
    LeaveCriticalSection(&section_);
}
#else
Lock::Lock() = default;
Lock::~Lock() = default;
void Lock::Acquire() {
    mutex_.lock();
}
void Lock::Release() {
    mutex_.unlock();
}
#endif

}  // namespace tgaiff::tool
