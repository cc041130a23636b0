// Fuzz target: a TGA file from anywhere, read as a host reads it. The input
// is the file; its last byte, which a reader ignores behind the pixel data,
// also chooses the sample mode and the order of the reading, and with the
// byte before it seeds the seeks and where a callback call fails. Besides the sanitizers' checks it requires
// documented statuses, lines that a seek or a palette request in between
// does not change, failures that stay failures, and reading work that grows
// with the file, not with its declared size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "tgaiff.h"

using namespace tgaiff::fuzz;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kPaletteBytes = 768;
constexpr uint8_t kPoison = 0xA5;
// The rows kept to compare against stay within this; larger images are read
// without the comparison.
constexpr size_t kReferenceBytes = size_t{1} << 20;
constexpr int kSeeks = 64;
// After the first line that fails, this many more are asked for; each must fail too.
constexpr int32_t kLinesAfterFailure = 8;

enum class Order { OneLineACall, SeveralLinesACall, Seeks, PaletteBetweenLines };

struct Options {
    int32_t sampleMode;
    Order order;
    uint32_t seed;
};

Options OptionsOf(const uint8_t *data, size_t size) {
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    const uint8_t before = size > 1 ? data[size - 2] : 0;
    return {last & 3, static_cast<Order>((last >> 2) & 3), (uint32_t{before} << 4) | (last >> 4)};
}

// A generator of its own, so that a run depends on nothing but the input.
uint32_t NextRandom(uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

struct Reader {
    FuzzFile file;
    IFFImageInfo info{};
    int32_t handle = 0;
    int32_t lineBytes = 0;

    explicit Reader(Bytes bytes) : file(std::move(bytes)) {}
    ~Reader() {
        if (handle > 0) {
            RequireStatus(IFFClose(handle), {IFF_OK}, "IFFClose");
        }
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Opens the file and sets the sample mode; false when the open is refused.
    bool Open(int32_t sampleMode) {
        const int32_t result = OpenMemory(file, IFF_OPEN_READ, &info);
        RequireOpenResult(result);
        if (result < 0) {
            return false;
        }
        handle = result;
        RequireStatus(IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr), {IFF_OK}, "IFFControl");
        lineBytes = HostLineBytes(info, sampleMode);
        int16_t reported = 0;
        RequireStatus(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reported), {IFF_OK}, "IFFControl");
        Require(static_cast<uint16_t>(reported) == (lineBytes & 0xFFFF),
                "line size as the description gives it");
        return true;
    }

    // One IFFGetLine call into a buffer of exactly `count` lines, so that the
    // address sanitizer sees any byte written past them.
    int32_t GetLines(uint32_t count, Bytes &lines) const {
        lines.assign(static_cast<size_t>(count) * static_cast<size_t>(lineBytes), kPoison);
        const int32_t status = IFFGetLine(handle, count, lines.data());
        RequireStatus(status, {IFF_OK, IFF_ERR_READ}, "IFFGetLine");
        return status;
    }

    // The palette, or empty when the request fails; a failed request leaves
    // the host's buffer as it was.
    Bytes Palette() const {
        int16_t size = 0;
        RequireStatus(IFFControl(handle, IFFCTL_PALETTE | IFFCTL_QUERY, 0, 0, &size), {IFF_OK}, "IFFControl");
        Require(size == kPaletteBytes, "palette size");
        Bytes palette(kPaletteBytes, kPoison);
        const int32_t status = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data());
        RequireStatus(status, {IFF_OK, IFF_ERR_UNSUPPORTED, IFF_ERR_READ, IFF_ERR_SEEK}, "IFFControl");
        Require(status == IFF_ERR_UNSUPPORTED || info.colorType == IFF_COLOR_PALETTE,
                "palette of a mapped image only");
        if (status != IFF_OK) {
            Require(std::all_of(palette.begin(), palette.end(), [](uint8_t b) { return b == kPoison; }),
                    "a failed palette request leaves the buffer alone");
            return {};
        }
        return palette;
    }

    // The palette and the file's own fields: the header, the ID field, the
    // map as stored and the extension area, each with its status first; a
    // failed request leaves its buffer alone.
    Bytes Fields() const {
        Bytes fields = Palette();
        int16_t idBytes = -1;
        int32_t mapBytes = -1;
        int16_t extensionBytes = -1;
        RequireStatus(IFFControl(handle, IFFCTL_IMAGEID | IFFCTL_QUERY, 0, 0, &idBytes), {IFF_OK},
                      "IFFControl");
        RequireStatus(IFFControl(handle, IFFCTL_MAPDATA | IFFCTL_QUERY, 0, 0, &mapBytes), {IFF_OK},
                      "IFFControl");
        const int32_t found = IFFControl(handle, IFFCTL_EXTENSION | IFFCTL_QUERY, 0, 0, &extensionBytes);
        RequireStatus(found, {IFF_OK, IFF_ERR_READ, IFF_ERR_SEEK}, "IFFControl");
        Require(idBytes >= 0 && idBytes <= 255 && mapBytes >= 0 && mapBytes <= 65535 * 32 &&
                    (found != IFF_OK || extensionBytes == 0 || extensionBytes == 495),
                "the fields' sizes are ones a file can have");
        const struct {
            int32_t code;
            size_t bytes;
        } requests[] = {{IFFCTL_HEADER, 18},
                        {IFFCTL_IMAGEID, static_cast<size_t>(idBytes)},
                        {IFFCTL_MAPDATA, static_cast<size_t>(mapBytes)},
                        {IFFCTL_EXTENSION, 495}};
        for (const auto &request : requests) {
            Bytes field(request.bytes + 1, kPoison);
            const int32_t status = IFFControl(handle, request.code, 0, 0, field.data());
            RequireStatus(status, {IFF_OK, IFF_ERR_UNSUPPORTED, IFF_ERR_READ, IFF_ERR_SEEK}, "IFFControl");
            Require(field.back() == kPoison, "a field stays within its size");
            if (status != IFF_OK) {
                Require(std::all_of(field.begin(), field.end(), [](uint8_t b) { return b == kPoison; }),
                        "a failed field request leaves the buffer alone");
            }
            fields.push_back(static_cast<uint8_t>(status));
            fields.insert(fields.end(), field.begin(), field.end());
        }
        return fields;
    }

    [[nodiscard]] bool Small() const {
        return static_cast<size_t>(info.height) * static_cast<size_t>(lineBytes) <= kReferenceBytes;
    }
};

struct Row {
    int32_t status;
    Bytes bytes;
};

struct InOrder {
    int32_t requested = 0;  // lines asked for
    std::vector<Row> rows;  // each line read, when the image is small
};

// Every line one call each, up to a few past the first that fails; each
// after it must fail as well. With `paletteEvery` above 0 the palette and
// the file's own fields are read between lines and must be the same each
// time; they are read once before the first line either way.
InOrder ReadInOrder(Reader &reader, uint32_t paletteEvery) {
    InOrder read;
    const Bytes firstFields = reader.Fields();
    int32_t failedAt = -1;
    for (int32_t line = 0; line < reader.info.height; ++line) {
        if (failedAt >= 0 && line - failedAt >= kLinesAfterFailure) {
            break;
        }
        Row row;
        row.status = reader.GetLines(1, row.bytes);
        read.requested += 1;
        if (failedAt < 0 && row.status != IFF_OK) {
            failedAt = line;
        }
        Require(failedAt < 0 || row.status != IFF_OK, "no line after a failed one is delivered");
        if (reader.Small()) {
            read.rows.push_back(std::move(row));
        }
        if (paletteEvery != 0 && line % paletteEvery == 0) {
            Require(reader.Fields() == firstFields, "the palette and the fields read the same between lines");
        }
    }
    return read;
}

// The lines of the file read in order on a handle of their own.
std::vector<Row> LinesInOrder(const Bytes &bytes, int32_t sampleMode) {
    Reader plain(bytes);
    Require(plain.Open(sampleMode), "a file opens again");
    return ReadInOrder(plain, 0).rows;
}

void ReadSeveralLinesACall(Reader &reader, uint32_t seed) {
    const auto fitting = static_cast<uint32_t>(
        std::max<size_t>(1, kReferenceBytes / std::max<size_t>(1, static_cast<size_t>(reader.lineBytes))));
    const uint32_t count = std::min(1 + seed % 16, fitting);
    Bytes lines;
    int32_t failures = 0;
    for (int32_t line = 0; line < reader.info.height && failures < 2; line += static_cast<int32_t>(count)) {
        failures += reader.GetLines(count, lines) == IFF_OK ? 0 : 1;
    }
}

// Seeks to random lines, some outside the image; with reference rows, each
// line read after a seek must be the one reading in order gave.
void ReadWithSeeks(Reader &reader, const std::vector<Row> &reference, uint32_t seed) {
    const int32_t height = reader.info.height;
    Bytes line;
    for (int i = 0; i < kSeeks; ++i) {
        const uint32_t pick = NextRandom(seed);
        int32_t target = static_cast<int32_t>(pick % static_cast<uint32_t>(height));
        if (pick % 17 == 0) {
            target = pick % 2 == 0 ? -1 : height;
        }
        const int32_t seek = IFFSeek(reader.handle, target);
        RequireStatus(seek, {IFF_OK, IFF_ERR_PARAM, IFF_ERR_SEEK}, "IFFSeek");
        Require((seek == IFF_ERR_PARAM) == (target < 0 || target >= height),
                "IFFSeek refuses lines outside only");
        if (seek != IFF_OK) {
            continue;
        }
        const int32_t status = reader.GetLines(1, line);
        if (!reference.empty()) {
            const Row &expected = reference[static_cast<size_t>(target)];
            Require(status == expected.status, "a line after a seek succeeds or fails as in order");
            Require(status != IFF_OK || line == expected.bytes, "a line after a seek reads as in order");
        }
    }
}

// One callback call fails, somewhere among the line reads; a host that asks
// once more for the line that failed gets it, and every line reads as it
// does without the failure.
void ReadThroughAFailure(Reader &reader, const Bytes &bytes, const Options &options) {
    const auto expected = LinesInOrder(bytes, options.sampleMode);
    reader.file.failCountdown = 1 + static_cast<int32_t>((options.seed >> 2) % 16);
    for (const Row &want : expected) {
        Row row;
        row.status = reader.GetLines(1, row.bytes);
        if (row.status != IFF_OK) {
            row.status = reader.GetLines(1, row.bytes);
        }
        Require(row.status == want.status && row.bytes == want.bytes,
                "a line asked for again reads as without the failure");
        if (want.status != IFF_OK) {
            break;
        }
    }
    // A short image may not have come to the failing call.
    reader.file.failCountdown = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    NoteSettledAllocations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Options options = OptionsOf(data, size);
    const Bytes bytes(data, data + size);
    {
        Reader reader(bytes);
        if (!reader.Open(options.sampleMode)) {
            RequireAllocationsSettled();
            return 0;
        }
        switch (options.order) {
            case Order::OneLineACall: {
                if (options.seed % 4 == 0 && reader.Small()) {
                    ReadThroughAFailure(reader, bytes, options);
                    break;
                }
                const int64_t callsBefore = reader.file.TotalCalls();
                const InOrder read = ReadInOrder(reader, 0);
                // Each file byte is delivered once, the map's bytes once more
                // for the palette; a line costs a few callback calls.
                Require(reader.file.bytesRead <= static_cast<int64_t>(size) + 4 * 256,
                        "reading delivers each byte once");
                Require(reader.file.TotalCalls() - callsBefore <= 3 * int64_t{read.requested} + 16,
                        "a few callback calls a line");
                break;
            }
            case Order::SeveralLinesACall:
                ReadSeveralLinesACall(reader, options.seed);
                break;
            case Order::Seeks: {
                std::vector<Row> reference;
                if (reader.Small()) {
                    reference = LinesInOrder(bytes, options.sampleMode);
                    // Lines past the first failure and its few followers were not asked for.
                    reference.resize(static_cast<size_t>(reader.info.height),
                                     Row{IFF_ERR_READ, Bytes(static_cast<size_t>(reader.lineBytes))});
                }
                ReadWithSeeks(reader, reference, options.seed);
                break;
            }
            case Order::PaletteBetweenLines: {
                const auto expected = LinesInOrder(bytes, options.sampleMode);
                const auto rows = ReadInOrder(reader, 1 + options.seed % 5).rows;
                Require(rows.size() == expected.size(), "as many lines with the palette read between");
                for (size_t i = 0; i < rows.size(); ++i) {
                    Require(rows[i].status == expected[i].status && rows[i].bytes == expected[i].bytes,
                            "palette and field requests change no line");
                }
                break;
            }
        }
    }
    RequireAllocationsSettled();
    return 0;
}
