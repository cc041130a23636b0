// How each path is measured: timed, the median of repetitions after one
// warm-up run, or, under callgrind, its instructions counted over one run
// between client requests (the dump named by the label holds the count).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tgaiff::bench {

class Meter {
public:
    Meter(bool callgrind, int repetitions) : callgrind_(callgrind), repetitions_(repetitions) {}

    // Seconds of the median run (0 under callgrind). A failed run ends the
    // program: a figure of a path that did not work would be a lie.
    double Measure(const std::string &label, const std::function<bool()> &run) const;

    [[nodiscard]] bool Counting() const { return callgrind_; }

private:
    bool callgrind_;
    int repetitions_;
};

}  // namespace tgaiff::bench
