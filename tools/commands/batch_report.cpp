/*
 * Keeps a batch's totals and shows them on one terminal line, rewritten in place with carriage
 * returns. Message, FileDone and the destructor take the lock; Draw and Clear take none and rely
 * on their caller holding it. `shownWidth_` is the widest text since the line was last blank. It
 * stays 0 where nothing is drawn, which makes Clear do nothing there.
 */
#include "commands/batch_report.h"

#include <cstdio>

#include "files/standard_streams.h"

namespace tgaiff::tool {

namespace {

// At most four redraws a second: enough to see it move, too few to cost anything.
constexpr std::chrono::milliseconds kRedrawEvery{250};

// "34.2 MB"
[[nodiscard]] std::string ByteWords(uint64_t bytes) {
    char text[32];
    if (bytes < 1000000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else if (bytes < 1000000000) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    }
    return text;
}

}  // namespace

// `drawn_` starts one interval in the past, so the first finished file draws at once. It is
// computed from `start_`, which must stay declared before it.
BatchReport::BatchReport(size_t files, bool quiet)
    : files_(files),
      terminal_(!quiet && StandardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_ - kRedrawEvery) {}

BatchReport::~BatchReport() {
    const Held held(lock_);
    Clear();
}

// `line` must bring its own newline, or the redraw would write over it.
void BatchReport::Message(const std::string &line) {
    const Held held(lock_);
    Clear();
    std::fputs(line.c_str(), stderr);
    if (terminal_) {
        Draw();
    }
}

void BatchReport::FileDone(uint64_t bytes) {
    const Held held(lock_);
    ++done_;
    bytes_ += bytes;
    if (terminal_ && std::chrono::steady_clock::now() - drawn_ >= kRedrawEvery) {
        Draw();
    }
}

void BatchReport::Draw() {
    drawn_ = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(drawn_ - start_).count();
    // With 50 of 200 files done in 10 s the rate is 5, and 150 / 5 gives "30 s left".
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    char left[32] = "";
    if (rate > 0 && done_ < files_) {
        std::snprintf(left, sizeof left, ", %.0f s left", static_cast<double>(files_ - done_) / rate);
    }
    char line[160];
    const int width =
        std::snprintf(line, sizeof line, "tgaiff: %llu of %llu files, %s read, %.0f files/s%s",
                      static_cast<unsigned long long>(done_), static_cast<unsigned long long>(files_),
                      ByteWords(bytes_).c_str(), rate, left);
    const size_t shown = width > 0 ? static_cast<size_t>(width) : 0;
    // Spaces over what a longer line before left.
    const int pad = shownWidth_ > shown ? static_cast<int>(shownWidth_ - shown) : 0;
    std::fprintf(stderr, "\r%s%*s", line, pad, "");
    std::fflush(stderr);
    // Keeps the maximum, not the latest width, so that Clear blanks all that was drawn.
    shownWidth_ = shown > shownWidth_ ? shown : shownWidth_;
}

void BatchReport::Clear() {
    if (shownWidth_ != 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth_), "");
        shownWidth_ = 0;
    }
}

}  // namespace tgaiff::tool
