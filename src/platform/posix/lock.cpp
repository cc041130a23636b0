#include "platform/lock.h"

namespace tgaiff {

// A statically initialised default mutex cannot fail to lock or unlock
// unless the process is already corrupt, so the results carry nothing.
void AcquireLock(PlatformLock &lock) {
    (void)pthread_mutex_lock(&lock.mutex);
}

void ReleaseLock(PlatformLock &lock) {
    (void)pthread_mutex_unlock(&lock.mutex);
}

}  // namespace tgaiff
