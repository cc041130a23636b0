// The Windows test programs leave only once every thread they started has
// finished starting. 32-bit Wine ends a process's other threads with a signal
// at exit, and a thread caught by it before its start-up is complete takes the
// whole process down with SIGSEGV: a test that passed then fails. GoogleTest
// starts such a thread in every run (it watches the main thread for its
// thread-local values), moments before a quick test ends.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tgaiff::test {
namespace {

// Threads that have begun running Windows code and not yet left.
std::atomic<long> threadsStarted{0};

void NTAPI CountThreads(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
    if (reason == DLL_THREAD_ATTACH) {
        ++threadsStarted;
    } else if (reason == DLL_THREAD_DETACH) {
        --threadsStarted;
    }
}

// The loader calls each entry of the program's TLS callback list in every new
// thread once it is set up, and again as the thread leaves.
[[gnu::used, gnu::section(".CRT$XLB")]] PIMAGE_TLS_CALLBACK countThreadsCallback = CountThreads;

// The process's threads other than the caller, as the system lists them; a
// thread is listed from its creation on, before it has run anything.
long OtherThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    long others = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId()) {
            ++others;
        }
    }
    CloseHandle(snapshot);
    return others;
}

// True once every other thread has started, false if one has not within the
// time given.
bool WaitForStartingThreads(DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        const long others = OtherThreads();
        if (others >= 0 && others <= threadsStarted.load()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
}

void WaitAtExit() {
    if (!WaitForStartingThreads(10000)) {
        std::fputs("a thread was still starting when the test program left\n", stderr);
    }
}

// Runs in exit(), before ExitProcess ends the other threads.
const int exitWaitRegistered = std::atexit(WaitAtExit);

DWORD WINAPI WaitForEvent(LPVOID event) {
    return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

TEST(Win32SettledExitTest, AThreadCountsAsStartedOnlyOnceItRuns) {
    ASSERT_EQ(exitWaitRegistered, 0);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, release, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(WaitForStartingThreads(50)) << "a suspended thread has not started";
    ResumeThread(thread);
    EXPECT_TRUE(WaitForStartingThreads(10000)) << "the thread's start was seen";
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(release);
}

}  // namespace
}  // namespace tgaiff::test
