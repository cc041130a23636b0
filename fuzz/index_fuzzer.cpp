// Fuzz target: row indexes adopted by a handle of a run-length image, true,
// mutated, forged and cut. A random image is built from the input's seed
// and read forward by one handle, which hands out the index of the rows it
// passed; the input then changes that index, or supplies the entries of one
// outright, and another handle adopts it and reads rows in random order, up
// to 3 a call.
// Checked: every status is one the calls document; a refused index changes
// nothing the handle hands out; the true index gives the lines of reading
// forward; whatever the index says, no line, index copy or buffer is
// overrun (AddressSanitizer) and nothing stays allocated.
//
// The input: one byte of choices (pixel depth, narrow rows, what becomes of
// the index, see Source), two bytes of image seed, one byte of how many
// rows the first handle passes, one whose top bit says to cut off as many
// bytes at the end as its low bits count,
// then the changes: byte edits of three bytes each (offset low, offset
// high, value to xor), or the forged entries themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "counting_heap.h"
#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "row_index_bytes.h"
#include "tga_builder.h"
#include "tgaiff.h"

using namespace tgaiff::fuzz;
namespace test = tgaiff::test;

namespace {

using Bytes = std::vector<uint8_t>;

enum class Source : uint8_t {
    True,            // the index as handed out
    EditedResealed,  // byte edits, then the checksum made to fit again
    Edited,          // byte edits as they are
    ForgedEntries,   // the true fields, the input's bytes as entries, resealed
};

struct Reader {
    FuzzFile file;
    int32_t handle = 0;
    int32_t lineBytes = 0;

    explicit Reader(const Bytes &bytes) : file(bytes) {
        IFFImageInfo info{};
        handle = OpenMemory(file, IFF_OPEN_READ, &info);
        Require(handle > 0, "the built image opens");
        Require(IFFControl(handle, IFFCTL_SAMPLEMODE, IFF_SAMPLES_RAW, 0, nullptr) == IFF_OK,
                "sample mode 0");
        lineBytes = HostLineBytes(info, IFF_SAMPLES_RAW);
    }
    ~Reader() { RequireStatus(IFFClose(handle), {IFF_OK}, "IFFClose"); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // `count` lines into a buffer of exactly their size, so an overrun shows.
    [[nodiscard]] int32_t Lines(Bytes &lines, uint32_t count = 1) const {
        lines.assign(static_cast<size_t>(lineBytes) * count, 0);
        return IFFGetLine(handle, count, lines.data());
    }

    [[nodiscard]] Bytes Index() const {
        int32_t size = 0;
        RequireStatus(IFFControl(handle, IFFCTL_INDEX | IFFCTL_QUERY, 0, 0, &size), {IFF_OK}, "IFFControl");
        Require(size >= static_cast<int32_t>(test::kIndexFixedBytes + test::kIndexEntryBytes), "index size");
        Bytes index(static_cast<size_t>(size));
        RequireStatus(IFFControl(handle, IFFCTL_INDEX, 0, 0, index.data()), {IFF_OK}, "IFFControl");
        return index;
    }
};

Bytes BuildImage(std::mt19937 &random, uint8_t choices) {
    static constexpr uint8_t kDepths[] = {8, 16, 24, 32};
    const uint8_t depth = kDepths[choices & 3];
    test::TgaSpec spec;
    spec.imageType = depth == 8 ? 11 : 10;
    spec.pixelDepth = depth;
    spec.width = static_cast<uint16_t>(1 + random() % ((choices & 4) != 0 ? 4 : 200));
    spec.height = static_cast<uint16_t>(1 + random() % 64);
    spec.idLength = static_cast<uint8_t>(random() % 2 * 5);
    const int pixelBytes = depth / 8;
    const Bytes pixels = test::RandomPixels(size_t{spec.width} * spec.height, pixelBytes, random);
    spec.pixels = test::EncodeRandomPackets(pixels, pixelBytes, spec.width, random).packets;
    return test::BuildTga(spec);
}

Bytes ChangedIndex(const Bytes &index, Source source, const uint8_t *changes, size_t changeBytes) {
    Bytes changed = index;
    if (source == Source::ForgedEntries) {
        const size_t entries = std::max<size_t>(1, changeBytes / test::kIndexEntryBytes);
        changed.assign(index.begin(), index.begin() + test::kIndexEntriesAt);
        changed.resize(test::kIndexFixedBytes + entries * test::kIndexEntryBytes);
        std::copy(changes, changes + std::min(changeBytes, entries * test::kIndexEntryBytes),
                  changed.begin() + test::kIndexEntriesAt);
        for (size_t i = 0; i < 4; ++i) {
            changed[test::kIndexEntryCountAt + i] = static_cast<uint8_t>(entries >> (8 * i));
        }
        test::ResealRowIndex(changed);
        return changed;
    }
    for (size_t at = 0; at + 3 <= changeBytes; at += 3) {
        const size_t offset = (changes[at] | size_t{changes[at + 1]} << 8) % changed.size();
        changed[offset] ^= changes[at + 2];
    }
    if (source == Source::EditedResealed) {
        test::ResealRowIndex(changed);
    }
    return changed;
}

void Run(const uint8_t *data, size_t size) {
    if (size < 5) {
        return;
    }
    const uint8_t choices = data[0];
    std::mt19937 random(static_cast<uint32_t>(data[1] | data[2] << 8));
    const Bytes file = BuildImage(random, choices);

    // The first handle passes some rows, hands out its index, and reads on.
    std::vector<Bytes> rows;
    Bytes index;
    {
        const Reader builder(file);
        for (;;) {
            if (rows.size() == data[3] % 65u) {
                index = builder.Index();
            }
            Bytes line;
            const int32_t status = builder.Lines(line);
            if (status != IFF_OK) {
                break;
            }
            rows.push_back(line);
        }
        if (index.empty()) {
            index = builder.Index();
        }
    }
    Require(!rows.empty(), "the built image reads");

    const auto source = static_cast<Source>((choices >> 3) % 4);
    Bytes adopted = ChangedIndex(index, source, data + 5, size - 5);
    const size_t cut = std::min<size_t>((data[4] & 0x80) != 0 ? data[4] & 0x7F : 0, adopted.size() - 1);
    adopted.resize(adopted.size() - cut);

    const Reader reader(file);
    const Bytes before = reader.Index();
    const int32_t status =
        IFFControl(reader.handle, IFFCTL_INDEX, static_cast<int32_t>(adopted.size()), 0, adopted.data());
    RequireStatus(status, {IFF_OK, IFF_ERR_PARAM, IFF_ERR_DATA}, "IFFControl");
    if (status != IFF_OK) {
        Require(reader.Index() == before, "a refused index changes nothing");
    }
    const bool truthful = adopted == index;
    if (truthful) {
        Require(status == IFF_OK, "the true index is adopted");
    }
    const auto height = static_cast<uint32_t>(rows.size());
    for (int i = 0; i < 12; ++i) {
        const auto line = static_cast<int32_t>(random() % height);
        RequireStatus(IFFSeek(reader.handle, line), {IFF_OK, IFF_ERR_SEEK}, "IFFSeek");
        // Up to 3 lines a call: 8-bit rows may be decoded straight into them.
        const auto count =
            static_cast<uint32_t>(std::min<uint32_t>(1 + random() % 3, height - static_cast<uint32_t>(line)));
        Bytes got;
        const int32_t lineStatus = reader.Lines(got, count);
        RequireStatus(lineStatus, {IFF_OK, IFF_ERR_DATA, IFF_ERR_READ}, "IFFGetLine");
        if (truthful) {
            Bytes expected;
            for (uint32_t next = 0; next < count; ++next) {
                const Bytes &row = rows[static_cast<size_t>(line) + next];
                expected.insert(expected.end(), row.begin(), row.end());
            }
            Require(lineStatus == IFF_OK && got == expected,
                    "the true index gives the lines of reading forward");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    NoteSettledAllocations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run(data, size);
    RequireAllocationsSettled();
    return 0;
}
