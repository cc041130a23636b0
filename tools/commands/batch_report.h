// What a batch conversion tells while it runs: one message line for each
// failure, and on a terminal one progress line for the whole batch, redrawn
// a few times a second: files done of all, bytes read, rate, time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lock.h"

namespace tgaiff::tool {

class BatchReport {
public:
    // `quiet`: no progress line even on a terminal; none is shown on a pipe or a file.
    BatchReport(size_t files, bool quiet);
    BatchReport(const BatchReport &) = delete;
    BatchReport &operator=(const BatchReport &) = delete;
    // Clears the progress line.
    ~BatchReport();

    // A message line ("tgaiff: FILE: ...\n") on standard error, above the progress line.
    void Message(const std::string &line);
    // One more file finished, `bytes` of input read for it.
    void FileDone(uint64_t bytes);

private:
    void Draw();
    void Clear();

    Lock lock_;
    const size_t files_;
    const bool terminal_;
    size_t done_ = 0;
    uint64_t bytes_ = 0;
    size_t shownWidth_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
};

}  // namespace tgaiff::tool
