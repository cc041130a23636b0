// Threads of the tool's own: a number of workers running one function, and
// how many processors the process may use.
#pragma once

#include <functional>

namespace tgaiff::tool {

// Runs `work(worker)` on `count` threads at once (worker 0 to count - 1) and
// returns once all have returned; with a count of 1, on the calling thread.
// A thread that cannot be started leaves its share to the others.
void RunOnThreads(unsigned count, const std::function<void(unsigned worker)> &work);

// The processors this process may run on (its affinity mask), at least 1.
[[nodiscard]] unsigned UsableProcessors();

}  // namespace tgaiff::tool
