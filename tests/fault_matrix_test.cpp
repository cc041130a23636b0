// Faults in the host's callbacks, one at a time, at every call: a host that
// retries a failed request once ends with the pixels or the file of a run
// without the fault, or has seen a request fail; every status is one the
// interface documents. Each scenario runs once without a fault to number its
// callback calls, then once for every call and every fault that call can
// take.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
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

// Control: the requests that call no callback (the status, the line size and
// the sample mode the handle has), which must leave the lines where they are.
// Fields: reading, the header, the image ID, the map as stored and the
// extension area, plain and queried. Settings: writing, the origin from bit
// 0 of the value and, with bit 1, the image ID and (colour-mapped) the map's
// length as well.
enum class Step { GetLine, PutLine, Palette, Seek, Control, Fields, Settings };

struct Action {
    Step step;
    int32_t value = 0;   // PutLine: the first host line; Seek: the line
    uint32_t count = 1;  // GetLine, PutLine: lines in the one call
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
        case Step::Control:
            return {};
        case Step::Fields:
            return {IFF_ERR_UNSUPPORTED, IFF_ERR_READ, IFF_ERR_SEEK};
        case Step::Settings:
            return {IFF_ERR_WRITE, IFF_ERR_SEEK};
    }
    return {};
}

// Refusals that a retry cannot mend, and that a run without faults gives too.
bool IsRefusal(int32_t status) {
    return status == IFF_ERR_UNSUPPORTED || status == IFF_ERR_PARAM;
}

// The map length the settings give a colour-mapped image; its lines' indices stay below it.
constexpr int32_t kSettingsMapLength = 64;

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
            case Step::GetLine:
                return ReadLines(handle, lineBytes, action.count, documented);
            case Step::PutLine:
                return WriteLines(handle, action, documented);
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
            case Step::Control:
                return Control(handle, lineBytes, documented);
            case Step::Fields:
                return Fields(handle, documented);
            case Step::Settings:
                return Settings(handle, action.value, documented);
        }
        return false;
    }

    // Every field a reading handle hands out, kept with the lines; a refusal
    // keeps the poisoned buffer, which a run without faults gives alike.
    bool Fields(int32_t handle, const std::set<int32_t> &documented) {
        struct Request {
            const char *what;
            int32_t code;
            size_t bytes;
        };
        const Request requests[] = {
            {"IFFControl header", IFFCTL_HEADER, 18},
            {"IFFControl image ID size", IFFCTL_IMAGEID | IFFCTL_QUERY, 2},
            {"IFFControl image ID", IFFCTL_IMAGEID, 255},
            {"IFFControl map data size", IFFCTL_MAPDATA | IFFCTL_QUERY, 4},
            {"IFFControl map data", IFFCTL_MAPDATA, 1024},
            {"IFFControl extension size", IFFCTL_EXTENSION | IFFCTL_QUERY, 2},
            {"IFFControl extension", IFFCTL_EXTENSION, 495},
        };
        for (const Request &request : requests) {
            Bytes data(request.bytes, kPoison);
            const bool done = Try(request.what, documented,
                                  [&] { return IFFControl(handle, request.code, 0, 0, data.data()); });
            outcome_.delivered.push_back(done ? data : Bytes{});
            if (!done) {
                return false;
            }
        }
        return true;
    }

    bool Settings(int32_t handle, int32_t value, const std::set<int32_t> &documented) {
        const bool mapped = scenario_.info.colorType == IFF_COLOR_PALETTE;
        char id[] = "fault matrix";
        return Try("IFFControl bottom-up", documented,
                   [&] { return IFFControl(handle, IFFCTL_BOTTOMUP, value & 1, 0, nullptr); }) &&
               ((value & 2) == 0 ||
                (Try("IFFControl image ID", documented,
                     [&] { return IFFControl(handle, IFFCTL_IMAGEID, sizeof id - 1, 0, id); }) &&
                 (!mapped || Try("IFFControl map length", documented, [&] {
                     return IFFControl(handle, IFFCTL_MAPLENGTH, kSettingsMapLength, 0, nullptr);
                 }))));
    }

    // The status and the line size, and the sample mode set to the one in
    // force; what they report is kept with the lines.
    bool Control(int32_t handle, int32_t lineBytes, const std::set<int32_t> &documented) {
        int32_t status = -1;
        int16_t size = 0;
        const bool done =
            Try("IFFControl status", documented,
                [&] { return IFFControl(handle, IFFCTL_STATUS, 0, 0, &status); }) &&
            Try("IFFControl line bytes", documented,
                [&] { return IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &size); }) &&
            Try("IFFControl sample mode", documented,
                [&] { return IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_REPLICATED, 0, nullptr); });
        EXPECT_EQ(size, static_cast<int16_t>(lineBytes));
        if (!scenario_.writing) {
            outcome_.delivered.push_back({static_cast<uint8_t>(status), static_cast<uint8_t>(size & 0xFF)});
        }
        return done;
    }

    // Reads `count` lines in one call. When it fails, the host keeps the
    // lines that arrived, those before the first line left as it was, and
    // asks for the rest: whatever the call delivered, it counted exactly that.
    bool ReadLines(int32_t handle, int32_t lineBytes, uint32_t count, const std::set<int32_t> &documented) {
        const auto size = static_cast<size_t>(lineBytes);
        Bytes lines(count * size, kPoison);
        uint32_t kept = 0;
        const bool done = Try("IFFGetLine", documented, [&] {
            const Lines got = GetLines(handle, count - kept, lineBytes);
            EXPECT_TRUE(got.guardIntact);
            uint32_t arrived = count - kept;
            if (got.status != IFF_OK) {
                const auto untouched = [&](uint32_t line) {
                    const auto from = got.bytes.begin() + static_cast<ptrdiff_t>(line * size);
                    return std::all_of(from, from + lineBytes, [](uint8_t byte) { return byte == kPoison; });
                };
                arrived = 0;
                while (arrived < count - kept && !untouched(arrived)) {
                    arrived += 1;
                }
                const bool restUntouched =
                    std::all_of(got.bytes.begin() + static_cast<ptrdiff_t>(arrived * size), got.bytes.end(),
                                [](uint8_t byte) { return byte == kPoison; });
                EXPECT_TRUE(restUntouched) << "nothing written past the first line that did not arrive";
            }
            std::copy_n(got.bytes.begin(), arrived * size,
                        lines.begin() + static_cast<ptrdiff_t>(kept * size));
            kept += arrived;
            return got.status;
        });
        outcome_.delivered.push_back(done ? lines : Bytes{});
        return done;
    }

    // Writes `count` host lines from `value` on in one call. A failed call
    // of several lines is sent again whole from its first line, after
    // seeking there: the host cannot tell which of its lines were written.
    bool WriteLines(int32_t handle, const Action &action, std::set<int32_t> documented) {
        Bytes lines;
        for (uint32_t i = 0; i < action.count; ++i) {
            const Bytes &line = scenario_.hostLines[static_cast<size_t>(action.value) + i];
            lines.insert(lines.end(), line.begin(), line.end());
        }
        if (action.count > 1) {
            documented.insert(IFF_ERR_SEEK);
        }
        bool again = false;
        return Try("IFFPutLine", documented, [&] {
            if (again && action.count > 1) {
                if (const int32_t sought = IFFSeek(handle, action.value); sought != IFF_OK) {
                    return sought;
                }
            }
            again = true;
            return IFFPutLine(handle, action.count, lines.data());
        });
    }

    const Scenario &scenario_;
    Outcome &outcome_;
};

// With `refuseSeekEnd` the host's seek refuses IFF_SEEK_END, as a run
// whose one seek from the end fails has it.
Outcome RunScenario(const Scenario &scenario, const std::optional<Fault> &fault, bool refuseSeekEnd = false) {
    MemoryFile file(scenario.writing ? Bytes{} : scenario.image);
    file.refuseSeekEnd = refuseSeekEnd;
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
            // Lines around a palette request and controls, then back to line 1
            // and on to the end.
            scenario.actions = {{Step::GetLine}, {Step::Control}, {Step::GetLine}, {Step::Palette},
                                {Step::GetLine}, {Step::Seek, 1}, {Step::GetLine}, {Step::Control},
                                {Step::GetLine}, {Step::GetLine}};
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
            scenario.actions.insert(scenario.actions.begin() + 1, Action{Step::Control});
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

// Several lines a call, on images small enough for one read or write to
// take every line of a call and on rows so wide that a call takes five
// (24 bits) or six (16 bits) of them at a time, so that a short transfer
// stops at a row's end or inside a row.
struct Shape {
    const char *name;
    uint8_t depth;  // of the file
    int32_t width;
    int32_t height;
};
const Shape kSeveralLineShapes[] = {
    {"8 bits", 8, 6, 7},
    {"16 bits", 16, 6, 7},
    {"24 bits", 24, 6, 7},
    {"32 bits", 32, 6, 7},
    {"24 bits, 51000-byte rows", 24, 17000, 9},
    {"16 bits, 42000-byte rows", 16, 21000, 9},
};

// A file of the shape's random pixels: colour-mapped at 8 bits, with a
// small map; in random packets when compressed.
Bytes RandomImageOf(const Shape &shape, bool compressed, std::mt19937 &random) {
    const int pixelBytes = shape.depth / 8;
    TgaSpec spec;
    spec.imageType = static_cast<uint8_t>((shape.depth == 8 ? 1 : 2) + (compressed ? 8 : 0));
    spec.pixelDepth = shape.depth;
    spec.width = static_cast<uint16_t>(shape.width);
    spec.height = static_cast<uint16_t>(shape.height);
    if (shape.depth == 8) {
        spec.colorMapType = 1;
        spec.mapEntryBits = 24;
        spec.mapLength = 5;
        spec.map = RandomPixels(5, 3, random);
    }
    const Bytes pixels = RandomPixels(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height),
                                      pixelBytes, random);
    spec.pixels = compressed ? EncodeRandomPackets(pixels, pixelBytes, shape.width, random).packets : pixels;
    return BuildTga(spec);
}

std::vector<Scenario> SeveralLineReadingScenarios() {
    std::mt19937 random(56);
    std::vector<Scenario> scenarios;
    for (const Shape &shape : kSeveralLineShapes) {
        const bool wide = shape.width > 6;
        for (bool compressed : {false, true}) {
            if (wide && compressed) {
                continue;
            }
            Scenario scenario{std::string(compressed ? "run-length" : "uncompressed") +
                                  " read of several lines a call at " + shape.name,
                              false,
                              RandomImageOf(shape, compressed, random),
                              {},
                              {},
                              {},
                              {}};
            if (wide) {
                scenario.actions = {
                    {Step::GetLine, 0, 3}, {Step::GetLine, 0, 6}, {Step::Seek, 2}, {Step::GetLine, 0, 7}};
            } else {
                // Lines around a palette request and controls, then back to
                // line 1 and on to the end.
                scenario.actions = {{Step::GetLine, 0, 3}, {Step::Palette}, {Step::GetLine, 0, 2},
                                    {Step::Seek, 1},       {Step::Control}, {Step::GetLine, 0, 4},
                                    {Step::GetLine, 0, 2}};
            }
            scenarios.push_back(std::move(scenario));
        }
    }
    return scenarios;
}

// One line a call on rows so wide that rowBuffer holds four (8 bits) or
// five (24 bits) of them: each read fetches rows ahead of the line asked
// for, a palette request between them moves the file, a seek drops them,
// and a short read stops at a row's end or inside a row.
std::vector<Scenario> ReadAheadScenarios() {
    std::mt19937 random(90);
    std::vector<Scenario> scenarios;
    const Shape shapes[] = {{"8 bits, 60000-byte rows", 8, 60000, 9},
                            {"24 bits, 51000-byte rows", 24, 17000, 9}};
    for (const Shape &shape : shapes) {
        Scenario scenario{std::string("uncompressed read ahead of one line a call at ") + shape.name,
                          false,
                          RandomImageOf(shape, false, random),
                          {},
                          {},
                          {},
                          {}};
        scenario.actions = {{Step::GetLine}, {Step::GetLine}, {Step::Palette}, {Step::GetLine},
                            {Step::Control}, {Step::GetLine}, {Step::GetLine}, {Step::Seek, 2}};
        for (int32_t line = 2; line < shape.height; ++line) {
            scenario.actions.push_back({Step::GetLine});
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

// Uncompressed only: a host can send a failed call again from its first
// line only where it can seek back there.
std::vector<Scenario> SeveralLineWritingScenarios() {
    std::mt19937 random(78);
    std::vector<Scenario> scenarios;
    struct Kind {
        const char *name;
        int32_t colorType;
        int32_t bitsPerSample;
        size_t pixelBytes;  // of a host line
        int32_t width;
        int32_t height;
        bool palette;  // a palette request between the calls
    };
    const Kind kinds[] = {
        {"grey", IFF_COLOR_GRAY, 8, 1, 7, 5, false},
        {"mapped, map between", IFF_COLOR_PALETTE, 8, 1, 7, 5, true},
        {"RGB", IFF_COLOR_RGB, 8, 3, 7, 5, false},
        {"RGB, 16 bits", IFF_COLOR_RGB, 5, 3, 7, 5, false},
        {"RGBA", IFF_COLOR_RGBA, 8, 4, 7, 5, false},
        {"RGB, 51000-byte rows", IFF_COLOR_RGB, 8, 3, 17000, 9, false},
        {"RGB, 16 bits, 42000-byte rows", IFF_COLOR_RGB, 5, 3, 21000, 9, false},
    };
    for (const Kind &kind : kinds) {
        Scenario scenario{
            std::string(kind.name) + ", several lines a call",
            true,
            {},
            WriteInfo(kind.colorType, kind.bitsPerSample, IFF_COMPRESS_NONE, kind.width, kind.height),
            {},
            RandomBytes(random, 768),
            {}};
        for (int32_t row = 0; row < kind.height; ++row) {
            scenario.hostLines.push_back(
                RunnyBytes(random, static_cast<size_t>(kind.width) * kind.pixelBytes, kind.pixelBytes));
        }
        if (kind.width > 7) {
            scenario.actions = {{Step::PutLine, 0, 7}, {Step::PutLine, 7, 2}};
        } else {
            scenario.actions = {{Step::PutLine, 0, 3}, {Step::Control}, {Step::PutLine, 3, 2}};
            if (kind.palette) {
                scenario.actions.insert(scenario.actions.begin() + 1, Action{Step::Palette});
            }
        }
        scenarios.push_back(std::move(scenario));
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
                    {call.callback, nth, FaultKind::Overstate},
                    {call.callback, nth, FaultKind::MoveThenFail}};
        case Callback::Seek:
            return {{call.callback, nth},
                    {call.callback, nth, FaultKind::Overstate},
                    {call.callback, nth, FaultKind::MoveThenFail}};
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
            return "claims more than asked";
        case FaultKind::MoveThenFail:
            return "moves the file, then fails";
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

// Faulted runs by the kind of fault.
using RunCounts = std::map<std::string, int>;

// Runs every fault at every call of the scenario; adds the runs to `runs`.
void CheckScenario(const Scenario &scenario, RunCounts &runs) {
    SCOPED_TRACE(scenario.name);
    const Outcome clean = RunScenario(scenario, std::nullopt);
    EXPECT_TRUE(clean.undocumented.empty());
    EXPECT_FALSE(clean.sawError) << "the run without a fault succeeds";
    // A seek from the end that fails reads as a host's refusal of that
    // origin: the file then has no extension area, and no error is seen.
    const Outcome endRefused = RunScenario(scenario, std::nullopt, true);
    EXPECT_FALSE(endRefused.sawError);
    std::array<int, kCallbackKinds> seen{};
    for (size_t k = 0; k < clean.calls.size(); ++k) {
        const FileCall &call = clean.calls[k];
        const int nth = ++seen[static_cast<size_t>(call.callback)];
        for (const Fault &fault : FaultsFor(call, nth)) {
            runs[KindName(fault)] += 1;
            SCOPED_TRACE(testing::Message() << "call " << k + 1 << ", " << CallbackName(call.callback) << " "
                                            << nth << " " << KindName(fault));
            const Outcome faulted = RunScenario(scenario, fault);
            EXPECT_TRUE(faulted.undocumented.empty()) << faulted.undocumented.front();
            // Each request whose seek from the end failed answers as the
            // refusing host's run does; every other as the clean run.
            if (call.callback == Callback::Seek && call.second == IFF_SEEK_END &&
                (fault.kind == FaultKind::Fail || fault.kind == FaultKind::MoveThenFail)) {
                EXPECT_FALSE(faulted.sawError);
                ASSERT_EQ(faulted.delivered.size(), clean.delivered.size());
                for (size_t i = 0; i < clean.delivered.size(); ++i) {
                    EXPECT_TRUE(faulted.delivered[i] == clean.delivered[i] ||
                                faulted.delivered[i] == endRefused.delivered[i])
                        << "request " << i;
                }
                continue;
            }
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
}

// Every scenario of a list; prints and records the number of faulted runs,
// in all and of each kind of fault.
void CheckScenarios(const std::vector<Scenario> &scenarios, const char *what) {
    RunCounts runs;
    for (const Scenario &scenario : scenarios) {
        CheckScenario(scenario, runs);
    }
    int total = 0;
    std::string kinds;
    for (const auto &[kind, count] : runs) {
        total += count;
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    testing::Test::RecordProperty("runs", total);
    std::cout << what << ": " << total << " faulted runs (" << kinds << ")\n";
}

// Files with an ID field, a map (on a true-colour image too) and a TGA 2.0
// extension area behind the pixels, their fields asked for between lines
// and after a seek back.
std::vector<Scenario> FieldReadingScenarios() {
    std::mt19937 random(23);
    std::vector<Scenario> scenarios;
    for (uint8_t depth : {uint8_t{8}, uint8_t{24}}) {
        for (bool compressed : {false, true}) {
            const int pixelBytes = depth / 8;
            TgaSpec spec;
            spec.imageType = static_cast<uint8_t>((depth == 8 ? 1 : 2) + (compressed ? 8 : 0));
            spec.pixelDepth = depth;
            spec.width = 6;
            spec.height = 4;
            spec.idLength = 9;
            spec.colorMapType = 1;
            spec.mapEntryBits = depth == 8 ? 24 : 16;
            spec.mapLength = 5;
            spec.map = RandomPixels(5, depth == 8 ? 3 : 2, random);
            const Bytes pixels = RandomPixels(size_t{6} * 4, pixelBytes, random);
            spec.pixels = compressed ? EncodeRandomPackets(pixels, pixelBytes, 6, random).packets : pixels;
            Bytes image = BuildTga(spec);
            const auto area = static_cast<uint32_t>(image.size());
            const Bytes extension = RandomBytes(random, 495);
            image.insert(image.end(), extension.begin(), extension.end());
            const char signature[] = "TRUEVISION-XFILE.";
            Bytes footer(26, 0);
            for (size_t i = 0; i < 4; ++i) {
                footer[i] = static_cast<uint8_t>(area >> (8 * i));
            }
            std::copy(signature, signature + sizeof signature, footer.begin() + 8);
            image.insert(image.end(), footer.begin(), footer.end());
            Scenario scenario{
                (compressed ? "run-length read of the fields at " : "uncompressed read of the fields at ") +
                    std::to_string(depth) + " bits",
                false,
                image,
                {},
                {},
                {},
                {}};
            scenario.actions = {{Step::Fields},  {Step::GetLine}, {Step::Fields},
                                {Step::GetLine}, {Step::Seek, 1}, {Step::Fields},
                                {Step::GetLine}, {Step::GetLine}, {Step::GetLine}};
            scenarios.push_back(std::move(scenario));
        }
    }
    return scenarios;
}

// The settings of the file's start before the first line: each rewrite of
// the start is faulted in turn, and the origin is set again after the palette.
std::vector<Scenario> SettingsWritingScenarios() {
    std::mt19937 random(67);
    std::vector<Scenario> scenarios;
    struct Kind {
        const char *name;
        int32_t colorType;
        int32_t compression;
        size_t pixelBytes;
    };
    const Kind kinds[] = {
        {"grey", IFF_COLOR_GRAY, IFF_COMPRESS_NONE, 1},
        {"mapped", IFF_COLOR_PALETTE, IFF_COMPRESS_NONE, 1},
        {"mapped, run-length", IFF_COLOR_PALETTE, IFF_COMPRESS_RLE, 1},
        {"RGB, run-length", IFF_COLOR_RGB, IFF_COMPRESS_RLE, 3},
        {"grey and alpha", IFF_COLOR_GRAYALPHA, IFF_COMPRESS_NONE, 2},
    };
    for (const Kind &kind : kinds) {
        const bool mapped = kind.colorType == IFF_COLOR_PALETTE;
        Scenario scenario{std::string(kind.name) + ", with the start's settings",
                          true,
                          {},
                          WriteInfo(kind.colorType, 8, kind.compression, 7, 3),
                          {},
                          RandomBytes(random, 768),
                          {}};
        for (int row = 0; row < 3; ++row) {
            Bytes line = RunnyBytes(random, 7 * kind.pixelBytes, kind.pixelBytes);
            if (mapped) {
                for (uint8_t &index : line) {
                    index %= kSettingsMapLength;
                }
            }
            scenario.hostLines.push_back(line);
        }
        scenario.actions = {
            {Step::Settings, 3}, {Step::PutLine, 0}, {Step::Control}, {Step::PutLine, 1}, {Step::PutLine, 2}};
        if (mapped) {
            scenario.actions.insert(scenario.actions.begin() + 1, {{Step::Palette}, {Step::Settings, 0}});
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

TEST_F(FaultMatrixTest, ReadingTheFileFieldsRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(FieldReadingScenarios(), "reading the file's fields");
}

TEST_F(FaultMatrixTest, WritingWithTheStartSettingsRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(SettingsWritingScenarios(), "writing with the start's settings");
}

TEST_F(FaultMatrixTest, ReadingRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(ReadingScenarios(), "reading");
}

TEST_F(FaultMatrixTest, ReadingSeveralLinesACallRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(SeveralLineReadingScenarios(), "reading several lines a call");
}

TEST_F(FaultMatrixTest, ReadingAheadOfOneLineACallRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(ReadAheadScenarios(), "reading ahead of one line a call");
}

TEST_F(FaultMatrixTest, WritingRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(WritingScenarios(), "writing");
}

TEST_F(FaultMatrixTest, WritingSeveralLinesACallRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(SeveralLineWritingScenarios(), "writing several lines a call");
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
            if (line % 11 == 5) {
                scenario.actions.push_back({Step::Control});
            }
            scenario.actions.push_back({Step::GetLine});
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

TEST_F(FaultMatrixTest, ReadingLastRowFirstRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(LastRowFirstScenarios(), "reading last row first");
}

// Rows that take several refills, read in order one line a call and then
// several lines a call, with a palette request and controls between lines,
// then from a row back and on: a refill that fails, comes back short or
// claims more than it was asked for lands under rows whose bytes are partly
// in hand, and the refills after it must read from where the stream stands.
// The same images stored uncompressed take the same steps.
std::vector<Scenario> RefillScenarios() {
    std::mt19937 random(112);
    std::vector<Scenario> scenarios;
    const Shape shapes[] = {{"8 bits, 16 x 64", 8, 16, 64}, {"24 bits, 12 x 96", 24, 12, 96}};
    for (const Shape &shape : shapes) {
        for (bool compressed : {true, false}) {
            Scenario scenario{std::string(compressed ? "run-length" : "uncompressed") +
                                  " read over many refills at " + shape.name,
                              false,
                              RandomImageOf(shape, compressed, random),
                              {},
                              {},
                              {},
                              {}};
            for (int32_t line = 0; line < 10; ++line) {
                scenario.actions.push_back({Step::GetLine});
                if (line == 2) {
                    scenario.actions.push_back({Step::Control});
                }
                if (line == 5) {
                    scenario.actions.push_back({Step::Palette});
                }
            }
            for (int32_t line = 10; line < shape.height; line += 7) {
                const auto count = static_cast<uint32_t>(std::min(7, shape.height - line));
                scenario.actions.push_back({Step::GetLine, 0, count});
                if (line == 24) {
                    scenario.actions.push_back({Step::Control});
                    scenario.actions.push_back({Step::Palette});
                }
            }
            const int32_t back = shape.height / 3;
            scenario.actions.push_back({Step::Seek, back});
            scenario.actions.push_back({Step::Control});
            scenario.actions.push_back({Step::GetLine, 0, 5});
            scenario.actions.push_back({Step::GetLine});
            scenarios.push_back(std::move(scenario));
        }
    }
    return scenarios;
}

TEST_F(FaultMatrixTest, ReadingOverManyRefillsRecoversFromEveryFaultAtEveryCall) {
    CheckScenarios(RefillScenarios(), "reading over many refills");
}

}  // namespace
}  // namespace tgaiff::test
