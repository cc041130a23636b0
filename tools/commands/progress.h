// A progress line on standard error for conversions that take a while, shown
// only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tgaiff::tool {

class Progress {
public:
    // `steps` is the work to show, in lines; nothing is shown unless `shown` (a batch shows its own line).
    Progress(std::string label, uint64_t steps, bool shown = true);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    // Clears the line if one was shown.
    ~Progress();

    // For work whose size is known only once it has started.
    void SetSteps(uint64_t steps) { steps_ = steps; }
    void Advance();

private:
    std::string label_;
    uint64_t steps_;
    uint64_t done_ = 0;
    bool terminal_;
    bool shown_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tgaiff::tool
