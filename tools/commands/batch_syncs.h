// The last step of a batch's outputs, synced to the disk and renamed into
// place on threads of their own, so that no conversion waits for the disk.
// A sync waits mostly for the file system's journal, which takes the syncs
// of many files together: overlapped, they cost about what one does.
#pragma once

#include <cstddef>
#include <functional>

#include "files/failure.h"
#include "files/output_file.h"

#if !defined(_WIN32)
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace tgaiff::tool {

class BatchSyncs {
public:
    // Told of each output once it has its name (`status` as handed over) or
    // has failed (`status` kExitFailure, `failure` why), on any thread.
    using Done = std::function<void(size_t index, int status, const Failure &failure)>;

    // Where threads cannot be started (and on Windows, whose default thread
    // model has no condition variable), each output is synced as it is added.
    BatchSyncs(unsigned threads, Done done);
    BatchSyncs(const BatchSyncs &) = delete;
    BatchSyncs &operator=(const BatchSyncs &) = delete;
    ~BatchSyncs();

    // Output `index` of the batch, finished with `status`.
    void Add(size_t index, FinishedOutput output, int status);
    // Returns once every output added has been synced and renamed, or has failed.
    void Finish();

private:
    struct Entry {
        size_t index;
        FinishedOutput output;
        int status;
    };
    void Sync(const Entry &entry) const;

    Done done_;
#if !defined(_WIN32)
    void Serve();

    std::mutex mutex_;
    std::condition_variable added_;
    std::condition_variable taken_;
    std::deque<Entry> waiting_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
#endif
};

}  // namespace tgaiff::tool
