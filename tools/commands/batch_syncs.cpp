/*
 * Passes finished outputs through a bounded queue to threads that sync, rename and report them.
 * `mutex_` guards the queue and `finishing_`; `added_` wakes the threads, `taken_` an Add waiting
 * for room. Add reads `threads_` without the mutex, so Finish must come after the last Add has
 * returned.
 */
#include "commands/batch_syncs.h"

#include <system_error>
#include <utility>

#include "commands/command_line.h"

namespace tgaiff::tool {

namespace {

// Outputs waiting for a sync, at most: each is a finished temporary file on
// the disk, so a disk slower than the conversions holds the batch back here.
constexpr size_t kMostWaiting = 256;

}  // namespace

// Calls `done_` without the mutex held, possibly from several threads at once, so the callback
// must do its own locking.
void BatchSyncs::Sync(const Entry &entry) const {
    Failure failure;
    const bool committed = SyncAndCommit(entry.output, failure);
    done_(entry.index, committed ? entry.status : kExitFailure, failure);
}

#if defined(_WIN32)
BatchSyncs::BatchSyncs(unsigned /*threads*/, Done done) : done_(std::move(done)) {}

BatchSyncs::~BatchSyncs() = default;

void BatchSyncs::Add(size_t index, FinishedOutput output, int status) {
    Sync(Entry{index, std::move(output), status});
}

void BatchSyncs::Finish() {}
#else
BatchSyncs::BatchSyncs(unsigned threads, Done done) : done_(std::move(done)) {
    for (unsigned at = 0; at < threads; ++at) {
        try {
            threads_.emplace_back(&BatchSyncs::Serve, this);
        } catch (const std::system_error &) {
            // Fewer threads than asked for will do; with none, Add syncs by itself.
            break;
        }
    }
}

BatchSyncs::~BatchSyncs() {
    // Harmless after an earlier Finish, which leaves no threads to join.
    Finish();
}

void BatchSyncs::Add(size_t index, FinishedOutput output, int status) {
    Entry entry{index, std::move(output), status};
    if (threads_.empty()) {
        Sync(entry);
        return;
    }
    std::unique_lock<std::mutex> held(mutex_);
    taken_.wait(held, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back(std::move(entry));
    added_.notify_one();
}

void BatchSyncs::Finish() {
    {
        const std::lock_guard<std::mutex> held(mutex_);
        // Set under the mutex, so a thread about to sleep cannot miss the wake-up.
        finishing_ = true;
    }
    added_.notify_all();
    for (std::thread &thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void BatchSyncs::Serve() {
    for (;;) {
        std::unique_lock<std::mutex> held(mutex_);
        added_.wait(held, [this] { return finishing_ || !waiting_.empty(); });
        // Empty here means finishing, so the threads leave only once the queue is drained.
        if (waiting_.empty()) {
            return;
        }
        const Entry entry = std::move(waiting_.front());
        waiting_.pop_front();
        // Held any longer, the lock would let only one sync run at a time.
        held.unlock();
        taken_.notify_one();
        Sync(entry);
    }
}
#endif

}  // namespace tgaiff::tool
