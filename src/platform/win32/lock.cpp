/*
 * Treats PlatformLock's pointer-sized field as the SRWLOCK itself, so lock.h needs no windows.h.
 */
#include <windows.h>

#include "platform/lock.h"

namespace tgaiff {

static_assert(sizeof(SRWLOCK) == sizeof(void *), "PlatformLock holds an SRWLOCK");

// Not recursive: a thread acquiring it twice deadlocks.
void AcquireLock(PlatformLock &lock) {
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock.state));
}

void ReleaseLock(PlatformLock &lock) {
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock.state));
}

}  // namespace tgaiff
