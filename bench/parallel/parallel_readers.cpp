// The parallel-reading benchmark: readers on threads, one handle each, that
// share the rows of one run-length photo in disjoint blocks, against one
// handle reading the whole image forward. The readers run once as a host
// without the row index would, each handle walking the packets of every row
// before its block, and once with the index that the forward read handed
// out, adopted by every handle before its seek. Printed per way: the median
// wall-clock and CPU time of the repetitions, the CPU time of all readers
// against the forward read's (the work), and how much sooner than the
// forward read they finish. Every line read is compared with the forward
// read's. The machine may be shared and noisy: the ratios of one run count.
//
//   tgaiff_parallel_bench [--size N] [--readers N] [--lines N] [--repetitions N]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "images.h"
#include "memory_file.h"
#include "tgaiff.h"

namespace tgaiff::bench {

namespace {

// The readers' views of the file, and one for the forward read.
constexpr int32_t kMostViews = 65;

struct Options {
    int32_t size = 8192;
    int32_t readers = 8;
    int32_t linesPerCall = 64;
    int repetitions = 3;
};

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "parallel bench: %s\n", what.c_str());
    std::exit(1);
}

Options Parse(int argc, char **argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (arg == "--size") {
            options.size = value;
        } else if (arg == "--readers") {
            options.readers = value;
        } else if (arg == "--lines") {
            options.linesPerCall = value;
        } else if (arg == "--repetitions") {
            options.repetitions = value;
        } else {
            Fail("usage: tgaiff_parallel_bench [--size N] [--readers N] [--lines N] [--repetitions N]");
        }
    }
    if (argc % 2 == 0 || options.size < 64 || options.size > 16384 || options.readers < 1 ||
        options.readers >= kMostViews || options.readers > options.size || options.linesPerCall < 1 ||
        options.repetitions < 1) {
        Fail(
            "--size takes 64 to 16384, --readers 1 to 64 and the size, --lines and --repetitions at least 1");
    }
    return options;
}

// One handle's view of the file's bytes, shared read-only by every view: a
// host's own 64-bit callback table over memory. IFFOpen hands the table's
// address to the open callback as the name; the file number is the view's
// slot, which the thread that owns the view alone touches.
struct View {
    IFFFileProcs64 procs;  // first: its address is the name
    const std::vector<uint8_t> *bytes;
    int64_t position;
    int32_t slot;
};

View *views[kMostViews];

int32_t IFF_CALL ViewOpen(const void *name, int32_t /*flags*/, int32_t /*permission*/) {
    View *view = static_cast<View *>(const_cast<void *>(name));
    view->position = 0;
    views[view->slot] = view;
    return view->slot;
}
int32_t IFF_CALL ViewClose(int32_t /*file*/) {
    return 0;
}
int32_t IFF_CALL ViewRead(int32_t file, void *buffer, int32_t count) {
    View &view = *views[file];
    const auto size = static_cast<int64_t>(view.bytes->size());
    const auto moved = static_cast<int32_t>(std::clamp<int64_t>(size - view.position, 0, count));
    std::memcpy(buffer, view.bytes->data() + view.position, static_cast<size_t>(moved));
    view.position += moved;
    return moved;
}
int32_t IFF_CALL ViewWrite(int32_t /*file*/, const void * /*buffer*/, int32_t /*count*/) {
    return -1;
}
int64_t IFF_CALL ViewSeek(int32_t file, int64_t offset, int32_t origin) {
    View &view = *views[file];
    const int64_t to = origin == IFF_SEEK_CUR ? view.position + offset : offset;
    if (to < 0) {
        return -1;
    }
    view.position = to;
    return to;
}

View MakeView(const std::vector<uint8_t> &bytes, int32_t slot) {
    return View{{&ViewOpen, &ViewClose, &ViewRead, &ViewWrite, &ViewSeek}, &bytes, 0, slot};
}

// The photo as a run-length TGA file, written by the plug-in.
std::vector<uint8_t> WriteRunLengthPhoto(const HostImage &photo) {
    test::MemoryFile file;
    file.recordCalls = false;
    IFFImageInfo info{0, photo.width, photo.height, IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 0};
    const int32_t handle = test::OpenMemory(file, IFF_OPEN_WRITE, &info);
    if (handle <= 0 ||
        IFFPutLine(handle, static_cast<uint32_t>(photo.height), photo.pixels.data()) != IFF_OK ||
        IFFClose(handle) != IFF_OK) {
        Fail("cannot write the photo");
    }
    return std::move(file.bytes);
}

[[nodiscard]] double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;         // of every reader
    double longestCpu = 0;  // of the reader with the most work: the wall time with a processor each
};

// Where a reader's rows go, and its index: the one it adopts first, or the
// one it hands out when done.
struct Block {
    int32_t first;
    int32_t count;
    uint8_t *lines;  // the whole image's host lines
    const std::vector<uint8_t> *adopt;
    std::vector<uint8_t> *handOut;
};

// Reads a block of rows through a handle of its own; returns the thread's
// CPU seconds.
double ReadBlock(const std::vector<uint8_t> &file, int32_t slot, const Block &block, int32_t linesPerCall,
                 size_t lineBytes, bool &ok) {
    const double started = ThreadCpuSeconds();
    View view = MakeView(file, slot);
    IFFImageInfo info{};
    const int32_t handle = IFFOpen(&view, IFF_OPEN_READ | IFF_OPEN_PROCS64, &info);
    ok = handle > 0;
    if (!ok) {
        return 0;
    }
    if (block.adopt != nullptr) {
        ok = IFFControl(handle, IFFCTL_INDEX, static_cast<int32_t>(block.adopt->size()), 0,
                        const_cast<uint8_t *>(block.adopt->data())) == IFF_OK;
    }
    ok = ok && IFFSeek(handle, block.first) == IFF_OK;
    const int32_t end = block.first + block.count;
    for (int32_t row = block.first; ok && row < end; row += linesPerCall) {
        const auto calls = static_cast<uint32_t>(std::min(linesPerCall, end - row));
        ok = IFFGetLine(handle, calls, block.lines + static_cast<size_t>(row) * lineBytes) == IFF_OK;
    }
    if (ok && block.handOut != nullptr) {
        int32_t size = 0;
        ok = IFFControl(handle, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size) == IFF_OK;
        block.handOut->assign(static_cast<size_t>(size), 0);
        ok = ok && IFFControl(handle, IFFCTL_INDEX, 0, 0, block.handOut->data()) == IFF_OK;
    }
    ok = IFFClose(handle) == IFF_OK && ok;
    return ThreadCpuSeconds() - started;
}

// The whole image forward on this thread, and the index it hands out: the
// host builds the index once, while reading.
Timing ReadForward(const std::vector<uint8_t> &file, const Options &options, std::vector<uint8_t> &lines,
                   std::vector<uint8_t> &index) {
    const auto wallStarted = std::chrono::steady_clock::now();
    bool ok = false;
    Timing timing;
    timing.cpu = ReadBlock(file, kMostViews - 1, Block{0, options.size, lines.data(), nullptr, &index},
                           options.linesPerCall, static_cast<size_t>(options.size) * 3, ok);
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
    timing.longestCpu = timing.cpu;
    if (!ok) {
        Fail("the forward read failed");
    }
    return timing;
}

// The readers at once, each on a thread of its own with its block of rows.
Timing ReadInParallel(const std::vector<uint8_t> &file, const Options &options,
                      const std::vector<uint8_t> *index, std::vector<uint8_t> &lines) {
    const size_t lineBytes = static_cast<size_t>(options.size) * 3;
    std::vector<double> cpu(static_cast<size_t>(options.readers));
    std::vector<char> ok(static_cast<size_t>(options.readers));
    std::vector<std::thread> threads;
    const auto wallStarted = std::chrono::steady_clock::now();
    for (int32_t reader = 0; reader < options.readers; ++reader) {
        const int32_t first = static_cast<int32_t>(int64_t{options.size} * reader / options.readers);
        const int32_t end = static_cast<int32_t>(int64_t{options.size} * (reader + 1) / options.readers);
        threads.emplace_back([&, reader, first, end] {
            bool done = false;
            cpu[static_cast<size_t>(reader)] =
                ReadBlock(file, reader, Block{first, end - first, lines.data(), index, nullptr},
                          options.linesPerCall, lineBytes, done);
            ok[static_cast<size_t>(reader)] = done ? 1 : 0;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    Timing timing;
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
    for (size_t reader = 0; reader < cpu.size(); ++reader) {
        if (ok[reader] == 0) {
            Fail("reader " + std::to_string(reader) + " failed");
        }
        timing.cpu += cpu[reader];
        timing.longestCpu = std::max(timing.longestCpu, cpu[reader]);
    }
    return timing;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Way {
    const char *name;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> longestCpu;

    void Add(const Timing &timing) {
        wall.push_back(timing.wall);
        cpu.push_back(timing.cpu);
        longestCpu.push_back(timing.longestCpu);
    }
};

}  // namespace

}  // namespace tgaiff::bench

using namespace tgaiff::bench;

int main(int argc, char **argv) {
    const Options options = Parse(argc, argv);
    const HostImage photo = PhotoRgb(options.size, options.size);
    const std::vector<uint8_t> file = WriteRunLengthPhoto(photo);

    std::vector<uint8_t> forwardLines(photo.pixels.size());
    std::vector<uint8_t> parallelLines(photo.pixels.size());
    std::vector<uint8_t> index;
    Way forward{"one forward read", {}, {}, {}};
    Way withoutIndex{"readers without the index", {}, {}, {}};
    Way withIndex{"readers with the index", {}, {}, {}};
    for (int repetition = 0; repetition < options.repetitions; ++repetition) {
        forward.Add(ReadForward(file, options, forwardLines, index));
        if (forwardLines != photo.pixels) {
            Fail("the forward read differs from the photo written");
        }
        for (Way *way : {&withoutIndex, &withIndex}) {
            std::fill(parallelLines.begin(), parallelLines.end(), 0);
            way->Add(ReadInParallel(file, options, way == &withIndex ? &index : nullptr, parallelLines));
            if (parallelLines != forwardLines) {
                Fail(std::string(way->name) + " read other lines than the forward read");
            }
        }
    }

    const double forwardWall = Median(forward.wall);
    const double forwardCpu = Median(forward.cpu);
    std::printf(
        "%d x %d RGB run-length photo: %.1f MB file, row index %.1f KB; %d readers of %d rows each, "
        "%d lines a call; %u processors; median of %d\n",
        options.size, options.size, static_cast<double>(file.size()) / 1e6,
        static_cast<double>(index.size()) / 1e3, options.readers, options.size / options.readers,
        options.linesPerCall, std::thread::hardware_concurrency(), options.repetitions);
    std::printf("%-28s %9s %9s %14s %20s %18s %22s\n", "", "wall ms", "CPU ms", "CPU / forward",
                "sooner than forward", "busiest reader ms", "sooner, a CPU each");
    for (const Way *way : {&forward, &withoutIndex, &withIndex}) {
        const double wall = Median(way->wall);
        const double cpu = Median(way->cpu);
        const double longest = Median(way->longestCpu);
        std::printf("%-28s %9.1f %9.1f %13.2fx %19.2fx %18.1f %21.2fx\n", way->name, wall * 1e3, cpu * 1e3,
                    cpu / forwardCpu, forwardWall / wall, longest * 1e3, forwardCpu / longest);
    }
    std::printf(
        "targets with the index: CPU at most 1.30x one forward read; at least 5x sooner on 8 or more "
        "processors\n");
    return 0;
}
