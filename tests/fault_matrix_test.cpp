// Faults in the host's callbacks, one at a time, at every call: a host that
// retries a failed request once ends with the pixels or the file of a run
// without the fault, or has seen a request fail; every status is one the
// interface documents. Each scenario runs once without a fault to number its
// callback calls, then once for every call and every fault that call can
// take.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plugin_test.h"
#include "read_support.h"
#include "tga_builder.h"
#include "write_support.h"

namespace tgaiff::test {
namespace {

class FaultMatrixTest : public PluginTest {};

using Bytes = std::vector<uint8_t>;

enum class Step { GetLine, PutLine, Palette, Seek };

struct Action {
    Step step;
    int32_t value = 0;  // PutLine: the host line; Seek: the line
};

struct Scenario {
    std::string name;
    bool writing;
    Bytes image;        // reading: the file
    IFFImageInfo info;  // writing: the description
    std::vector<Bytes> hostLines;
    Bytes palette;  // writing: the palette sent
    std::vector<Action> actions;
    int32_t packetRule = IFF_PACKETS_STANDARD;  // run-length writing: asked for right after the open
};

// What a host saw and kept: every status, the bytes each request delivered
// (reading) or the file (writing).
struct Outcome {
    std::vector<std::string> undocumented;
    bool sawError = false;
    bool gaveUp = false;  // a request failed again when retried
    std::vector<Bytes> delivered;
    Bytes file;
    std::vector<FileCall> calls;
};

const std::set<int32_t> kOpenStatuses = {IFF_ERR_PARAM, IFF_ERR_UNSUPPORTED, IFF_ERR_NOMEM, IFF_ERR_FORMAT,
                                         IFF_ERR_OPEN,  IFF_ERR_READ,        IFF_ERR_WRITE, IFF_ERR_SEEK};

// The statuses each request may give on these handles, besides 0.
std::set<int32_t> Documented(Step step, bool writing) {
    switch (step) {
        case Step::GetLine:
            return {IFF_ERR_READ};
        case Step::PutLine:
            return {IFF_ERR_WRITE};
        case Step::Palette:
            return writing ? std::set<int32_t>{IFF_ERR_WRITE, IFF_ERR_SEEK}
                           : std::set<int32_t>{IFF_ERR_UNSUPPORTED, IFF_ERR_READ, IFF_ERR_SEEK};
        case Step::Seek:
            return {IFF_ERR_SEEK};
    }
    return {};
}

// Refusals that a retry cannot mend, and that a run without faults gives too.
bool IsRefusal(int32_t status) {
    return status == IFF_ERR_UNSUPPORTED || status == IFF_ERR_PARAM;
}

class Host {
public:
    Host(const Scenario &scenario, Outcome &outcome) : scenario_(scenario), outcome_(outcome) {}

    // Runs one request, and once more when it fails as a careful host does;
    // false when the retry failed too.
    template <typename Request>
    bool Try(const char *what, const std::set<int32_t> &documented, Request request) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int32_t status = request();
            if (status == IFF_OK || IsRefusal(status)) {
                if (status != IFF_OK && documented.count(status) == 0) {
                    outcome_.undocumented.push_back(std::string(what) + " " + std::to_string(status));
                }
                return true;
            }
            if (documented.count(status) == 0) {
                outcome_.undocumented.push_back(std::string(what) + " " + std::to_string(status));
            }
            outcome_.sawError = true;
        }
        outcome_.gaveUp = true;
        return false;
    }

    void Run(MemoryFile &file) {
        int32_t handle = 0;
        IFFImageInfo info{};
        const bool opened = Try("IFFOpen", kOpenStatuses, [&] {
            info = scenario_.info;
            const int32_t result =
                OpenMemory(file, scenario_.writing ? IFF_OPEN_WRITE : IFF_OPEN_READ, &info);
            handle = result > 0 ? result : 0;
            return result > 0 ? IFF_OK : -result;
        });
        if (!opened) {
            return;
        }
        if (scenario_.packetRule != IFF_PACKETS_STANDARD) {
            // Calls no callback, so no fault can reach it.
            EXPECT_EQ(IFFControl(handle, IFFCTL_PACKETS, scenario_.packetRule, 0, nullptr), IFF_OK);
        }
        const int32_t lineBytes = LineBytesOf(handle);
        for (const Action &action : scenario_.actions) {
            if (!Act(handle, lineBytes, action)) {
                break;
            }
        }
        const int32_t closed = IFFClose(handle);
        if (closed != IFF_OK) {
            outcome_.sawError = true;
            if (closed != IFF_ERR_CLOSE) {
                outcome_.undocumented.push_back("IFFClose " + std::to_string(closed));
            }
        }
    }

private:
    bool Act(int32_t handle, int32_t lineBytes, const Action &action) {
        const std::set<int32_t> documented = Documented(action.step, scenario_.writing);
        switch (action.step) {
            case Step::GetLine: {
                Lines line{};
                const bool done = Try("IFFGetLine", documented, [&] {
                    line = GetLines(handle, 1, lineBytes);
                    return line.status;
                });
                outcome_.delivered.push_back(done ? line.bytes : Bytes{});
                return done;
            }
            case Step::PutLine:
                return Try("IFFPutLine", documented, [&] {
                    return IFFPutLine(handle, 1,
                                      scenario_.hostLines[static_cast<size_t>(action.value)].data());
                });
            case Step::Palette: {
                Bytes palette = scenario_.writing ? scenario_.palette : Bytes(768, kPoison);
                const bool done = Try("IFFControl palette", documented, [&] {
                    return IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
                });
                if (!scenario_.writing) {
                    outcome_.delivered.push_back(done ? palette : Bytes{});
                }
                return done;
            }
            case Step::Seek:
                return Try("IFFSeek", documented, [&] { return IFFSeek(handle, action.value); });
        }
        return false;
    }

    const Scenario &scenario_;
    Outcome &outcome_;
};

Outcome RunScenario(const Scenario &scenario, const std::optional<Fault> &fault) {
    MemoryFile file(scenario.writing ? Bytes{} : scenario.image);
    if (fault) {
        file.faults = {*fault};
    }
    Outcome outcome;
    Host(scenario, outcome).Run(file);
    outcome.file = file.bytes;
    outcome.calls = file.calls;
    EXPECT_FALSE(file.IsOpen()) << "the file is closed in the end";
    return outcome;
}

std::vector<Scenario> ReadingScenarios() {
    std::mt19937 random(12);
    std::vector<Scenario> scenarios;
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        for (bool compressed : {false, true}) {
            const int pixelBytes = depth / 8;
            TgaSpec spec;
            spec.imageType = static_cast<uint8_t>((depth == 8 ? 1 : 2) + (compressed ? 8 : 0));
            spec.pixelDepth = depth;
            spec.width = 6;
            spec.height = 4;
            if (depth == 8) {
                spec.colorMapType = 1;
                spec.mapEntryBits = 24;
                spec.mapLength = 5;
                spec.map = RandomPixels(5, 3, random);
            }
            const Bytes pixels = RandomPixels(size_t{6} * 4, pixelBytes, random);
            spec.pixels = compressed ? EncodeRandomPackets(pixels, pixelBytes, 6, random).packets : pixels;
            Scenario scenario{(compressed ? "run-length read at " : "uncompressed read at ") +
                                  std::to_string(depth) + " bits",
                              false,
                              BuildTga(spec),
                              {},
                              {},
                              {},
                              {}};
            // Lines around a palette request, then back to line 1 and on to the end.
            scenario.actions = {{Step::GetLine}, {Step::GetLine}, {Step::Palette}, {Step::GetLine},
                                {Step::Seek, 1}, {Step::GetLine}, {Step::GetLine}, {Step::GetLine}};
            scenarios.push_back(std::move(scenario));
        }
    }
    return scenarios;
}

std::vector<Scenario> WritingScenarios() {
    std::mt19937 random(34);
    std::vector<Scenario> scenarios;
    const std::vector<Action> lines = {{Step::PutLine, 0}, {Step::PutLine, 1}, {Step::PutLine, 2}};
    struct Kind {
        const char *name;
        int32_t colorType;
        size_t pixelBytes;
        std::optional<size_t> mapBefore;  // the palette request before this line; 3 after the last
    };
    const Kind kinds[] = {
        {"grey", IFF_COLOR_GRAY, 1, std::nullopt},        {"mapped, map first", IFF_COLOR_PALETTE, 1, 0},
        {"mapped, map between", IFF_COLOR_PALETTE, 1, 2}, {"mapped, map last", IFF_COLOR_PALETTE, 1, 3},
        {"RGB", IFF_COLOR_RGB, 3, std::nullopt},          {"RGBA", IFF_COLOR_RGBA, 4, std::nullopt},
    };
    for (const Kind &kind : kinds) {
        for (int32_t compression : {IFF_COMPRESS_NONE, IFF_COMPRESS_RLE}) {
            Scenario scenario{
                std::string(kind.name) + (compression == IFF_COMPRESS_RLE ? ", run-length" : ""),
                true,
                {},
                WriteInfo(kind.colorType, 8, compression, 7, 3),
                {},
                RandomBytes(random, 768),
                {}};
            for (int row = 0; row < 3; ++row) {
                scenario.hostLines.push_back(RunnyBytes(random, 7 * kind.pixelBytes, kind.pixelBytes));
            }
            scenario.actions = lines;
            if (kind.mapBefore) {
                scenario.actions.insert(scenario.actions.begin() + static_cast<ptrdiff_t>(*kind.mapBefore),
                                        Action{Step::Palette});
            }
            if (compression == IFF_COMPRESS_RLE) {
                Scenario compact = scenario;
                compact.name += ", compact packets";
                compact.packetRule = IFF_PACKETS_COMPACT;
                scenarios.push_back(std::move(compact));
            }
            scenarios.push_back(std::move(scenario));
        }
    }
    return scenarios;
}

// The faults call `call` can take, numbered as the memory file counts them.
std::vector<Fault> FaultsFor(const FileCall &call, int nth) {
    switch (call.callback) {
        case Callback::Open:
        case Callback::Close:
            return {{call.callback, nth}};
        case Callback::Read:
        case Callback::Write:
            return {{call.callback, nth},
                    {call.callback, nth, FaultKind::Short, call.first / 2},
                    {call.callback, nth, FaultKind::Short, 0},
                    {call.callback, nth, FaultKind::Overstate}};
        case Callback::Seek:
            return {{call.callback, nth}, {call.callback, nth, FaultKind::Overstate}};
    }
    return {};
}

const char *KindName(const Fault &fault) {
    switch (fault.kind) {
        case FaultKind::Fail:
            return "fails";
        case FaultKind::Short:
            return fault.value == 0 ? "moves 0 bytes" : "moves half";
        case FaultKind::FixedResult:
            return "returns a fixed result";
        case FaultKind::Overstate:
            return "claims one more";
    }
    return "?";
}

const char *CallbackName(Callback callback) {
    switch (callback) {
        case Callback::Open:
            return "open";
        case Callback::Close:
            return "close";
        case Callback::Read:
            return "read";
        case Callback::Write:
            return "write";
        case Callback::Seek:
            return "seek";
    }
    return "?";
}

// Runs every fault at every call of the scenario; the number of runs.
int CheckScenario(const Scenario &scenario) {
    SCOPED_TRACE(scenario.name);
    const Outcome clean = RunScenario(scenario, std::nullopt);
    EXPECT_TRUE(clean.undocumented.empty());
    EXPECT_FALSE(clean.sawError) << "the run without a fault succeeds";
    int runs = 0;
    std::array<int, kCallbackKinds> seen{};
    for (size_t k = 0; k < clean.calls.size(); ++k) {
        const FileCall &call = clean.calls[k];
        const int nth = ++seen[static_cast<size_t>(call.callback)];
        for (const Fault &fault : FaultsFor(call, nth)) {
            runs += 1;
            SCOPED_TRACE(testing::Message() << "call " << k + 1 << ", " << CallbackName(call.callback) << " "
                                            << nth << " " << KindName(fault));
            const Outcome faulted = RunScenario(scenario, fault);
            EXPECT_TRUE(faulted.undocumented.empty()) << faulted.undocumented.front();
            // One fault and one retry: the host ends with what it would have
            // had without the fault, unless a request failed for good.
            if (!faulted.gaveUp) {
                if (scenario.writing) {
                    EXPECT_EQ(faulted.file, clean.file);
                } else {
                    EXPECT_EQ(faulted.delivered, clean.delivered);
                }
            }
            // Never every status 0 with other data.
            if (!faulted.sawError) {
                EXPECT_EQ(faulted.file, clean.file);
                EXPECT_EQ(faulted.delivered, clean.delivered);
            }
        }
    }
    return runs;
}

TEST_F(FaultMatrixTest, ReadingRecoversFromEveryFaultAtEveryCall) {
    int runs = 0;
    for (const Scenario &scenario : ReadingScenarios()) {
        runs += CheckScenario(scenario);
    }
    RecordProperty("runs", runs);
    std::cout << "reading: " << runs << " faulted runs\n";
}

TEST_F(FaultMatrixTest, WritingRecoversFromEveryFaultAtEveryCall) {
    int runs = 0;
    for (const Scenario &scenario : WritingScenarios()) {
        runs += CheckScenario(scenario);
    }
    RecordProperty("runs", runs);
    std::cout << "writing: " << runs << " faulted runs\n";
}

// Reading a run-length image last row first: the first seek walks to the
// last row; each seek back then reads, in one call, as many rows before its
// own as the buffer holds, and the seeks after it find their bytes buffered.
// Narrow rows and many of them, so that the image takes several such reads
// and a fault lands in each kind of step: the walk, a read of rows before
// the one sought (failed, short of the row, or short of its end), a seek
// back that makes no call, and at 8 bits a palette request between a seek
// back and its line.
std::vector<Scenario> LastRowFirstScenarios() {
    std::mt19937 random(56);
    std::vector<Scenario> scenarios;
    constexpr int32_t kWidth = 5;
    constexpr int32_t kHeight = 96;
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        const int pixelBytes = depth / 8;
        TgaSpec spec;
        spec.imageType = depth == 8 ? 9 : 10;
        spec.pixelDepth = depth;
        spec.width = kWidth;
        spec.height = kHeight;
        if (depth == 8) {
            spec.colorMapType = 1;
            spec.mapEntryBits = 24;
            spec.mapLength = 5;
            spec.map = RandomPixels(5, 3, random);
        }
        // Noise: short packets, a few bytes a row.
        const Bytes pixels = RandomBytes(random, size_t{kWidth} * kHeight * pixelBytes);
        spec.pixels = EncodeRandomPackets(pixels, pixelBytes, kWidth, random).packets;
        Scenario scenario{"run-length read last row first at " + std::to_string(depth) + " bits",
                          false,
                          BuildTga(spec),
                          {},
                          {},
                          {},
                          {}};
        for (int32_t line = kHeight - 1; line >= 0; --line) {
            scenario.actions.push_back({Step::Seek, line});
            if (depth == 8 && line % 7 == 3) {
                scenario.actions.push_back({Step::Palette});
            }
            scenario.actions.push_back({Step::GetLine});
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

// Runs every scenario's faults; the number of runs.
int CheckScenarios(const std::vector<Scenario> &scenarios) {
    int runs = 0;
    for (const Scenario &scenario : scenarios) {
        runs += CheckScenario(scenario);
    }
    return runs;
}

TEST_F(FaultMatrixTest, ReadingLastRowFirstRecoversFromEveryFaultAtEveryCall) {
    const int runs = CheckScenarios(LastRowFirstScenarios());
    RecordProperty("runs", runs);
    std::cout << "reading last row first: " << runs << " faulted runs\n";
}

}  // namespace
}  // namespace tgaiff::test
