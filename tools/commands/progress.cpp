/*
 * Draws a percentage on one line of standard error, which a carriage return lets each update
 * overwrite. Advance redraws only when the whole percentage changes, and the destructor blanks
 * what was drawn.
 */
#include "commands/progress.h"

#include <cstdio>
#include <utility>

#include "files/standard_streams.h"

namespace tgaiff::tool {

namespace {

// Quick conversions finish before anything is shown.
constexpr std::chrono::milliseconds kQuietStart{500};

}  // namespace

Progress::Progress(std::string label, uint64_t steps, bool shown)
    : label_(std::move(label)),
      steps_(steps),
      terminal_(shown && StandardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (shown_) {
        // "tgaiff: ", the space and "100%" take 13 columns beside the label, so 16 covers them.
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size() + 16), "");
    }
}

void Progress::Advance() {
    ++done_;
    if (!terminal_ || steps_ == 0) {
        return;
    }
    const int percent = static_cast<int>(done_ * 100 / steps_);
    if (percent == lastPercent_) {
        return;
    }
    // lastPercent_ stays unset here, so the first step after the wait draws.
    if (!shown_ && std::chrono::steady_clock::now() - start_ < kQuietStart) {
        return;
    }
    shown_ = true;
    lastPercent_ = percent;
    std::fprintf(stderr, "\rtgaiff: %s %3d%%", label_.c_str(), percent);
    std::fflush(stderr);
}

}  // namespace tgaiff::tool
