/*
 * Runs a path once unmeasured, then either counts one further run under callgrind or times several
 * and takes the median. Warm-up and measured runs alike pass through Require, which exits with
 * status 1 when the path reports false.
 */
#include "meter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <valgrind/callgrind.h>

namespace tgaiff::bench {

namespace {

void Require(bool ok, const std::string &label) {
    if (!ok) {
        std::fprintf(stderr, "bench: %s failed\n", label.c_str());
        std::exit(1);
    }
}

}  // namespace

double Meter::Measure(const std::string &label, const std::function<bool()> &run) const {
    // The warm-up binds symbols and brings the file into the page cache.
    Require(run(), label);
    if (callgrind_) {
        CALLGRIND_START_INSTRUMENTATION;
        // Clears the counters so that the dump below covers this run alone; the dump comes before
        // instrumentation stops.
        CALLGRIND_ZERO_STATS;
        Require(run(), label);
        CALLGRIND_DUMP_STATS_AT(label.c_str());
        CALLGRIND_STOP_INSTRUMENTATION;
        return 0;
    }
    std::vector<double> seconds;
    for (int i = 0; i < repetitions_; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Require(run(), label);
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // An even count gives the upper middle value: index 2 of 4 sorted runs. At least one
    // repetition is needed.
    return seconds[seconds.size() / 2];
}

}  // namespace tgaiff::bench
