/*
 * Hands out indices to threads from one shared counter, and separately holds back finished texts
 * until all earlier ones are printed.
 */
#include "commands/batch_run.h"

#include <cstdio>
#include <utility>

#include "platform/threads.h"

namespace tgaiff::tool {

void RunEach(size_t count, unsigned jobs, const std::function<void(size_t index)> &task,
             const std::atomic<bool> &stop) {
    std::atomic<size_t> next{0};
    const unsigned threads = count < jobs ? static_cast<unsigned>(count) : jobs;
    // Three files and eight jobs start three threads; no files still start one, which returns at
    // once.
    RunOnThreads(threads == 0 ? 1 : threads, [&](unsigned /*worker*/) {
        for (;;) {
            if (stop.load()) {
                return;
            }
            const size_t index = next.fetch_add(1);
            if (index >= count) {
                return;
            }
            task(index);
        }
    });
}

void OrderedOutput::Deliver(size_t index, std::string out, std::string err) {
    const Held held(lock_);
    results_[index] = Result{true, std::move(out), std::move(err)};
    // If 2 arrives first it waits; 0 then prints alone, and 1 prints itself and 2.
    for (; next_ < results_.size() && results_[next_].ready; ++next_) {
        Result &result = results_[next_];
        std::fputs(result.err.c_str(), stderr);
        std::fputs(result.out.c_str(), stdout);
        std::fflush(stdout);
        result = Result{true, {}, {}};
    }
}

}  // namespace tgaiff::tool
