/*
 * Shares work between the calling thread, which is always worker 0, and started threads for the
 * other numbers, then waits for them all. Because of that wait, the threads can use the caller's
 * `work` by pointer or copy. UsableProcessors counts the processors the process is allowed, which
 * may be fewer than the machine has.
 */
#include "platform/threads.h"

#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>

#include <system_error>
#include <thread>
#endif

namespace tgaiff::tool {

#if defined(_WIN32)
namespace {

struct ThreadStart {
    const std::function<void(unsigned)> *work;
    unsigned worker;
};

DWORD WINAPI RunThread(LPVOID parameter) {
    const auto *start = static_cast<const ThreadStart *>(parameter);
    (*start->work)(start->worker);
    return 0;
}

}  // namespace

void RunOnThreads(unsigned count, const std::function<void(unsigned worker)> &work) {
    // Sized in full beforehand, as each thread keeps a pointer to its element and growth would
    // move them.
    std::vector<ThreadStart> starts(count);
    std::vector<HANDLE> threads;
    for (unsigned worker = 1; worker < count; ++worker) {
        starts[worker] = ThreadStart{&work, worker};
        HANDLE thread = CreateThread(nullptr, 0, RunThread, &starts[worker], 0, nullptr);
        // A missing worker is skipped, so `work` can't rely on every number being run.
        if (thread != nullptr) {
            threads.push_back(thread);
        }
    }
    work(0);
    for (HANDLE thread : threads) {
        (void)WaitForSingleObject(thread, INFINITE);
        (void)CloseHandle(thread);
    }
}

unsigned UsableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
        return 1;
    }
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011, 1010, 1000, 0 counts 3.
    for (; process != 0; process &= process - 1) {
        ++count;
    }
    return count;
}
#else
void RunOnThreads(unsigned count, const std::function<void(unsigned worker)> &work) {
    std::vector<std::thread> threads;
    for (unsigned worker = 1; worker < count; ++worker) {
        try {
            threads.emplace_back(work, worker);
        } catch (const std::system_error &) {
            break;
        }
    }
    work(0);
    for (std::thread &thread : threads) {
        thread.join();
    }
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        // hardware_concurrency may return 0 when the number is unknown.
        const unsigned reported = std::thread::hardware_concurrency();
        return reported == 0 ? 1 : reported;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}
#endif

}  // namespace tgaiff::tool
