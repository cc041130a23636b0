// Running a batch's files on several threads: each thread takes the next file
// as it finishes one, and output meant for the files' order comes out in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/lock.h"

namespace tgaiff::tool {

// Runs `task(index)` for every index below `count` on up to `jobs` threads;
// once `stop` is set, no further task starts.
void RunEach(size_t count, unsigned jobs, const std::function<void(size_t index)> &task,
             const std::atomic<bool> &stop);

// What each file of a batch prints, printed in the files' order whatever
// order they finish in: a file's text goes out once every file before it has
// gone out.
class OrderedOutput {
public:
    explicit OrderedOutput(size_t count) : results_(count) {}

    // File `index`'s standard output and standard error text.
    void Deliver(size_t index, std::string out, std::string err);

private:
    struct Result {
        bool ready = false;
        std::string out;
        std::string err;
    };
    Lock lock_;
    std::vector<Result> results_;
    size_t next_ = 0;
};

}  // namespace tgaiff::tool
