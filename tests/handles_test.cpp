// Handle values: every entry point accepts only live handles, and handles
// opened and closed on many threads at once stay apart.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class HandlesTest : public PluginTest {};

// Holds threads back until all have arrived, so that they start together. Not
// std::latch: where there is no futex (MinGW), libstdc++ checks the count
// before taking its lock and is woken without it, so the last arrival's
// wake-up can be lost and a thread waits for ever.
class StartGate {
public:
    explicit StartGate(int threads) : waiting_(threads) {}

    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) {
            open_.notify_all();
        }
        open_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    int waiting_;
};

std::vector<uint8_t> Image(uint16_t width, uint16_t height) {
    TgaSpec spec;
    spec.width = width;
    spec.height = height;
    return BuildTga(spec);
}

// Every entry point that takes a handle, called with `handle`; all must refuse it.
void ExpectRefusedEverywhere(int32_t handle) {
    SCOPED_TRACE(testing::Message() << "handle " << handle);
    uint8_t line[64] = {};
    int32_t data = 0;
    EXPECT_EQ(IFFGetLine(handle, 1, line), IFF_ERR_PARAM);
    EXPECT_EQ(IFFPutLine(handle, 1, line), IFF_ERR_PARAM);
    EXPECT_EQ(IFFSeek(handle, 0), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(handle, IFFCTL_STATUS, 0, 0, &data), IFF_ERR_PARAM);
    EXPECT_EQ(IFFControl(handle, 99, 0, 0, &data), IFF_ERR_PARAM);
    EXPECT_EQ(IFFClose(handle), IFF_ERR_PARAM);
    // A count of 0 succeeds before the handle is looked at.
    EXPECT_EQ(IFFGetLine(handle, 0, line), IFF_OK);
    EXPECT_EQ(IFFPutLine(handle, 0, line), IFF_OK);
}

TEST_F(HandlesTest, ValuesThatNameNoLiveImageAreRefused) {
    MemoryFile file(Image(2, 2));
    IFFImageInfo info{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(IFFClose(handle), IFF_OK);
    for (int32_t value : {handle, 0, -1, -handle, INT32_MIN, 1 << 30, 12345, INT32_MAX}) {
        ExpectRefusedEverywhere(value);
    }
    EXPECT_EQ(file.closes, 1);
}

TEST_F(HandlesTest, ReusedSlotsGetNewValues) {
    std::set<int32_t> seen;
    MemoryFile file(Image(2, 2));
    for (int i = 0; i < 1000; ++i) {
        IFFImageInfo info{};
        int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
        ASSERT_GT(handle, 0);
        EXPECT_TRUE(seen.insert(handle).second) << "value " << handle << " came back";
        ASSERT_EQ(IFFClose(handle), IFF_OK);
    }
}

TEST_F(HandlesTest, ManyLiveHandlesStayApart) {
    constexpr int kImages = 300;  // enough to grow the registry several times
    std::vector<std::unique_ptr<MemoryFile>> files;
    std::vector<int32_t> handles;
    for (int i = 0; i < kImages; ++i) {
        files.push_back(std::make_unique<MemoryFile>(Image(static_cast<uint16_t>(i + 1), 1)));
        IFFImageInfo info{};
        handles.push_back(OpenMemory(*files.back(), IFF_OPEN_READ, &info));
        ASSERT_GT(handles.back(), 0);
    }
    for (int i = 0; i < kImages; ++i) {
        int16_t lineBytes = 0;
        ASSERT_EQ(IFFControl(handles[i], IFFCTL_LINEBYTES, 0, 0, &lineBytes), IFF_OK);
        EXPECT_EQ(lineBytes, 3 * (i + 1));
    }
    for (int i = 0; i < kImages; i += 2) {
        ASSERT_EQ(IFFClose(handles[i]), IFF_OK);
    }
    for (int i = 1; i < kImages; i += 2) {
        EXPECT_EQ(Probe(handles[i]).width, i + 1);
        ASSERT_EQ(IFFClose(handles[i]), IFF_OK);
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

TEST_F(HandlesTest, ThreadsOpeningTheirOwnImagesSeeOnlyTheirOwn) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            auto width = static_cast<uint16_t>(t + 1);
            MemoryFile file(Image(width, static_cast<uint16_t>(2 * t + 1)));
            for (int round = 0; round < kRounds; ++round) {
                IFFImageInfo info{};
                int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
                int16_t lineBytes = 0;
                bool good = handle > 0 && info.width == width && info.height == 2 * t + 1 &&
                            IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) == IFF_OK &&
                            lineBytes == 3 * width && IFFClose(handle) == IFF_OK;
                failures[t] += good ? 0 : 1;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

// Threads that each keep their own handles busy, reading run-length lines
// with seeks back and writing and reading back images, while other threads
// open and close batches of handles that grow the registry under them and
// try their own closed values. Run under ThreadSanitizer as well.
TEST_F(HandlesTest, OpensAndClosesRaceWithLinesOnOtherHandles) {
    constexpr int kReaders = 6;
    constexpr int kWriters = 4;
    constexpr int kChurners = 4;
    constexpr int kRounds = 40;
    struct Stored {
        std::vector<uint8_t> file;
        std::vector<std::vector<uint8_t>> lines;
    };
    std::mt19937 random(21);
    std::vector<Stored> images;
    for (int t = 0; t < kReaders; ++t) {
        TgaSpec spec;
        spec.imageType = 10;
        spec.width = static_cast<uint16_t>(20 + 13 * t);
        spec.height = static_cast<uint16_t>(5 + t);
        const auto pixels = RandomPixels(static_cast<size_t>(spec.width) * spec.height, 3, random);
        spec.pixels = EncodeRandomPackets(pixels, 3, spec.width, random).packets;
        Stored image{BuildTga(spec), {}};
        image.lines = ReadAllLines(image.file);
        ASSERT_EQ(image.lines.size(), spec.height);
        images.push_back(std::move(image));
    }

    StartGate start(kReaders + kWriters + kChurners);
    std::vector<std::atomic<int>> failures(kReaders + kWriters + kChurners);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            const Stored &image = images[t];
            MemoryFile file(image.file);
            const int32_t handle = OpenForReading(file);
            const int32_t lineBytes = handle > 0 ? LineBytesOf(handle) : 0;
            start.ArriveAndWait();
            for (int round = 0; round < kRounds && handle > 0; ++round) {
                bool good = IFFSeek(handle, 0) == IFF_OK;
                for (const auto &expected : image.lines) {
                    const Lines line = GetLines(handle, 1, lineBytes);
                    good = good && line.status == IFF_OK && line.bytes == expected;
                }
                failures[t] += good ? 0 : 1;
            }
            failures[t] += handle > 0 && IFFClose(handle) == IFF_OK ? 0 : 1;
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            std::mt19937 pixels(static_cast<unsigned>(w));
            const int32_t width = 30 + 7 * w;
            start.ArriveAndWait();
            for (int round = 0; round < kRounds / 4; ++round) {
                MemoryFile file;
                const auto lines = RunnyBytes(pixels, static_cast<size_t>(width) * 3 * 4, 3);
                const int32_t handle =
                    OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, width, 4));
                bool good =
                    handle > 0 && IFFPutLine(handle, 4, lines.data()) == IFF_OK && IFFClose(handle) == IFF_OK;
                const auto read = ReadAllLines(file.bytes);
                good = good && read.size() == 4;
                for (size_t row = 0; good && row < 4; ++row) {
                    good = std::equal(read[row].begin(), read[row].end(), lines.begin() + row * width * 3);
                }
                failures[kReaders + w] += good ? 0 : 1;
            }
        });
    }
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&, c] {
            MemoryFile file(Image(3, 2));
            std::vector<int32_t> batch;
            start.ArriveAndWait();
            for (int round = 0; round < kRounds; ++round) {
                // Batches of up to 96 live handles a thread grow the registry's table.
                const int size = 8 + (round * 11 + c * 5) % 89;
                batch.clear();
                for (int i = 0; i < size; ++i) {
                    IFFImageInfo info{};
                    batch.push_back(OpenMemory(file, IFF_OPEN_READ, &info));
                }
                int bad = 0;
                for (int32_t handle : batch) {
                    int32_t status = 0;
                    bad += handle > 0 && IFFControl(handle, IFFCTL_STATUS, 0, 0, &status) == IFF_OK ? 0 : 1;
                    bad += IFFClose(handle) == IFF_OK ? 0 : 1;
                }
                uint8_t line[9] = {};
                bad += IFFGetLine(batch.back(), 1, line) == IFF_ERR_PARAM ? 0 : 1;
                bad += IFFClose(batch.front()) == IFF_ERR_PARAM ? 0 : 1;
                failures[kReaders + kWriters + c] += bad;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (size_t t = 0; t < failures.size(); ++t) {
        EXPECT_EQ(failures[t].load(), 0) << "thread " << t;
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

// A host's threading bug: one thread reads lines and seeks on a handle while
// another closes it. Every call on the handle either works on the live
// record or gives 2 once it is closed; the file is closed once and nothing
// stays allocated. Run under AddressSanitizer and ThreadSanitizer as well.
TEST_F(HandlesTest, ACloseRacingLinesOnTheSameHandleFreesNothingInUse) {
    TgaSpec spec;
    spec.imageType = 10;
    spec.width = 64;
    spec.height = 16;
    std::mt19937 random(5);
    const auto pixels = RandomPixels(size_t{64} * 16, 3, random);
    spec.pixels = EncodeRandomPackets(pixels, 3, 64, random).packets;
    const auto image = BuildTga(spec);
    const auto expected = ReadAllLines(image);
    ASSERT_EQ(expected.size(), 16u);
    for (int round = 0; round < 200; ++round) {
        MemoryFile file(image);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        std::atomic<int> linesRead{0};
        std::atomic<bool> wrong{false};
        std::thread reader([&] {
            for (int32_t row = 0;; row = (row + 1) % 16) {
                const int32_t seek = IFFSeek(handle, row);
                const Lines line = GetLines(handle, 1, 64 * 3);
                if (seek == IFF_ERR_PARAM && line.status == IFF_ERR_PARAM) {
                    return;
                }
                // A call that began before the close still delivers its row.
                if (line.status == IFF_OK && seek == IFF_OK && line.bytes != expected[row]) {
                    wrong = true;
                }
                linesRead += 1;
            }
        });
        while (linesRead < round % 7) {
            std::this_thread::yield();
        }
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        reader.join();
        EXPECT_FALSE(wrong);
        EXPECT_EQ(file.closes, 1);
        EXPECT_EQ(IFFClose(handle), IFF_ERR_PARAM) << "closed once";
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

// The read callback closes its own handle: the call in progress finishes on
// the live record, later calls give 2, and the record is released once.
int32_t handleToClose = 0;
int32_t closeFromRead = 0;
IFFReadProc memoryRead = nullptr;

int32_t IFF_CALL ReadThenClose(int32_t fileNumber, void *buffer, int32_t count) {
    const int32_t read = memoryRead(fileNumber, buffer, count);
    if (handleToClose != 0) {
        closeFromRead = IFFClose(handleToClose);
        handleToClose = 0;
    }
    return read;
}

TEST_F(HandlesTest, ACallbackClosingItsOwnHandleEndsItAfterTheCall) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "run-length" : "uncompressed");
        TgaSpec spec;
        spec.imageType = compressed ? 11 : 3;
        spec.pixelDepth = 8;
        spec.width = 4;
        spec.height = 3;
        const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        spec.pixels = compressed ? RawPackets(pixels, 1) : pixels;
        MemoryFile file(BuildTga(spec));
        memoryRead = file.procs.read;
        file.procs.read = ReadThenClose;
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        handleToClose = handle;
        Lines line = GetLines(handle, 1, 4);
        EXPECT_EQ(line.status, IFF_OK);
        EXPECT_EQ(line.bytes, std::vector<uint8_t>({1, 2, 3, 4}));
        EXPECT_EQ(closeFromRead, IFF_OK);
        EXPECT_EQ(file.closes, 1) << "released when the call returned";
        EXPECT_EQ(GetLines(handle, 1, 4).status, IFF_ERR_PARAM);
        EXPECT_EQ(IFFClose(handle), IFF_ERR_PARAM);
        EXPECT_EQ(AllocationsLeft(), 0);
    }
}

// Callbacks that call into the plug-in besides doing their own work: the
// hook runs after each read, write or seek of the file while it is set. Each
// thread has its own, so that threads nest their calls apart. A plain
// pointer to a hook on the thread's stack: MinGW runs the destructors of
// thread_local objects after it has freed their storage, at thread exit.
thread_local const std::function<void()> *insideCallback = nullptr;

// Sets this thread's hook, and clears it at the latest when the scope ends.
class CallbackHook {
public:
    explicit CallbackHook(const std::function<void()> &hook) { insideCallback = &hook; }
    ~CallbackHook() { insideCallback = nullptr; }
    CallbackHook(const CallbackHook &) = delete;
    CallbackHook &operator=(const CallbackHook &) = delete;
};

// The memory file's own callbacks, the same for every file.
const IFFFileProcs &PlainProcs() {
    static const MemoryFile file;
    return file.procs;
}

void RunInsideCallback() {
    if (const std::function<void()> *hook = insideCallback) {
        // Cleared while it runs: the calls it makes reach callbacks too.
        insideCallback = nullptr;
        (*hook)();
        insideCallback = hook;
    }
}

int32_t IFF_CALL ReadThenCallIn(int32_t fileNumber, void *buffer, int32_t count) {
    const int32_t read = PlainProcs().read(fileNumber, buffer, count);
    RunInsideCallback();
    return read;
}

int32_t IFF_CALL WriteThenCallIn(int32_t fileNumber, const void *buffer, int32_t count) {
    const int32_t written = PlainProcs().write(fileNumber, buffer, count);
    RunInsideCallback();
    return written;
}

int32_t IFF_CALL SeekThenCallIn(int32_t fileNumber, int32_t offset, int32_t origin) {
    const int32_t reached = PlainProcs().seek(fileNumber, offset, origin);
    RunInsideCallback();
    return reached;
}

// A memory file whose callbacks run the hook.
void CallInFromCallbacks(MemoryFile &file) {
    file.procs.read = ReadThenCallIn;
    file.procs.write = WriteThenCallIn;
    file.procs.seek = SeekThenCallIn;
}

// A 16-bit RGB image of `width` x `height` random pixels, run-length or not.
std::vector<uint8_t> SixteenBitImage(bool compressed, uint16_t width, uint16_t height, std::mt19937 &random) {
    TgaSpec spec;
    spec.imageType = compressed ? 10 : 2;
    spec.pixelDepth = 16;
    spec.width = width;
    spec.height = height;
    const auto pixels = RandomPixels(size_t{width} * height, 2, random);
    spec.pixels = compressed ? EncodeRandomPackets(pixels, 2, width, random).packets : pixels;
    return BuildTga(spec);
}

// Every entry point but IFFClose, called on `handle` from inside one of its
// own callbacks, with requests that would move its lines, its sample mode
// or its file were they carried out.
std::vector<int32_t> CallEveryEntryPoint(int32_t handle) {
    std::vector<uint8_t> lines(3 * 64 * 3, 0);
    std::vector<uint8_t> palette(768, 0);
    int32_t word = 0;
    return {IFFGetLine(handle, 1, lines.data()),
            IFFGetLine(handle, 3, lines.data()),
            IFFPutLine(handle, 1, lines.data()),
            IFFSeek(handle, 0),
            IFFSeek(handle, 5),
            IFFControl(handle, IFFCTL_STATUS, 0, 0, &word),
            IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &word),
            IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr),
            IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()),
            IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, nullptr)};
}

// A callback that calls into its own handle: every such call is refused
// with 2 and changes nothing; the call the callback serves goes on as if it
// had not happened, and so do the calls after it. Run under
// AddressSanitizer and ThreadSanitizer as well.
TEST_F(HandlesTest, ACallbackCallingIntoItsOwnHandleIsRefusedAndChangesNothing) {
    std::mt19937 random(31);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "run-length" : "uncompressed");
        const auto image = SixteenBitImage(compressed, 64, 12, random);
        const auto expected = ReadAllLines(image);
        ASSERT_EQ(expected.size(), 12u);
        MemoryFile file(image);
        CallInFromCallbacks(file);
        const int32_t handle = OpenForReading(file);
        ASSERT_GT(handle, 0);
        int calls = 0;
        std::set<int32_t> statuses;
        const std::function<void()> hook = [&] {
            calls += 1;
            for (int32_t status : CallEveryEntryPoint(handle)) {
                statuses.insert(status);
            }
        };
        const CallbackHook calling(hook);
        // In order, several lines a call, then back and on again.
        std::vector<std::vector<uint8_t>> got;
        for (uint32_t count : {1u, 1u, 3u, 7u}) {
            const Lines lines = GetLines(handle, count, 64 * 3);
            ASSERT_EQ(lines.status, IFF_OK);
            for (uint32_t i = 0; i < count; ++i) {
                got.emplace_back(lines.bytes.begin() + i * 64 * 3, lines.bytes.begin() + (i + 1) * 64 * 3);
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(IFFSeek(handle, 4), IFF_OK);
        EXPECT_EQ(GetLines(handle, 1, 64 * 3).bytes, expected[4]);
        insideCallback = nullptr;
        EXPECT_GT(calls, 0);
        EXPECT_EQ(statuses, std::set<int32_t>{IFF_ERR_PARAM});
        EXPECT_EQ(LineBytesOf(handle), 64 * 3) << "the sample mode stayed";
        EXPECT_EQ(Probe(handle).currentLine, 5);
        EXPECT_EQ(GetLines(handle, 1, 64 * 3).bytes, expected[5]);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
    }

    // Writing: the file is the one written without the calls from inside.
    for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
        SCOPED_TRACE(testing::Message() << "writing, compression " << compression);
        const auto lines = RunnyBytes(random, size_t{64} * 3 * 6, 3);
        MemoryFile clean;
        const int32_t plain = OpenForWriting(clean, WriteInfo(IFF_COLOR_RGB, 5, compression, 64, 6));
        ASSERT_GT(plain, 0);
        ASSERT_EQ(IFFPutLine(plain, 6, lines.data()), IFF_OK);
        ASSERT_EQ(IFFClose(plain), IFF_OK);

        MemoryFile file;
        CallInFromCallbacks(file);
        const int32_t handle = OpenForWriting(file, WriteInfo(IFF_COLOR_RGB, 5, compression, 64, 6));
        ASSERT_GT(handle, 0);
        std::set<int32_t> statuses;
        const std::function<void()> hook = [&] {
            for (int32_t status : CallEveryEntryPoint(handle)) {
                statuses.insert(status);
            }
        };
        const CallbackHook calling(hook);
        EXPECT_EQ(IFFPutLine(handle, 2, lines.data()), IFF_OK);
        for (size_t row = 2; row < 6; ++row) {
            EXPECT_EQ(IFFPutLine(handle, 1, lines.data() + row * 64 * 3), IFF_OK);
        }
        insideCallback = nullptr;
        EXPECT_EQ(statuses, std::set<int32_t>{IFF_ERR_PARAM});
        EXPECT_EQ(Probe(handle).currentLine, 6);
        EXPECT_EQ(IFFClose(handle), IFF_OK);
        EXPECT_EQ(file.bytes, clean.bytes);
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

// A host that copies one image into another from the callbacks of a third:
// calls on other handles from inside a callback work, their own callbacks
// included, with nothing held that they wait for. Threads do it at once,
// each with its own handles. Run under ThreadSanitizer as well.
TEST_F(HandlesTest, ACallbackCopyingOneImageIntoAnotherWorksOnThreads) {
    constexpr int kThreads = 4;
    std::mt19937 random(17);
    struct Images {
        std::vector<uint8_t> driver;
        std::vector<uint8_t> source;
        std::vector<std::vector<uint8_t>> sourceLines;
    };
    std::vector<Images> images;
    for (int t = 0; t < kThreads; ++t) {
        Images set{
            SixteenBitImage(t % 2 == 0, 40, 9, random), SixteenBitImage(t % 2 != 0, 64, 10, random), {}};
        set.sourceLines = ReadAllLines(set.source);
        ASSERT_EQ(set.sourceLines.size(), 10u);
        images.push_back(std::move(set));
    }
    StartGate start(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Images &set = images[t];
            MemoryFile driverFile(set.driver);
            MemoryFile sourceFile(set.source);
            MemoryFile copyFile;
            CallInFromCallbacks(driverFile);
            const int32_t driver = OpenForReading(driverFile);
            const int32_t source = OpenForReading(sourceFile);
            const int32_t copy =
                OpenForWriting(copyFile, WriteInfo(IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 64, 10));
            int bad = driver > 0 && source > 0 && copy > 0 ? 0 : 1;
            // Each callback of the driver copies one line across, until all are.
            int32_t copied = 0;
            const std::function<void()> hook = [&] {
                if (copied < 10) {
                    const Lines line = GetLines(source, 1, 64 * 3);
                    bad += line.status == IFF_OK && IFFPutLine(copy, 1, line.bytes.data()) == IFF_OK ? 0 : 1;
                    copied += 1;
                }
            };
            const CallbackHook calling(hook);
            start.ArriveAndWait();
            for (int32_t round = 0; bad == 0 && copied < 10 && round < 20; ++round) {
                bad += IFFSeek(driver, round % 9) == IFF_OK && GetLines(driver, 1, 40 * 3).status == IFF_OK
                           ? 0
                           : 1;
            }
            insideCallback = nullptr;
            bad += copied == 10 ? 0 : 1;
            bad +=
                IFFClose(driver) == IFF_OK && IFFClose(source) == IFF_OK && IFFClose(copy) == IFF_OK ? 0 : 1;
            const auto copiedLines = ReadAllLines(copyFile.bytes);
            bad += copiedLines == set.sourceLines ? 0 : 1;
            failures[t] = bad;
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
    EXPECT_EQ(AllocationsLeft(), 0);
}

}  // namespace
}  // namespace tgaiff::test
