// Fuzz target: an image of the input's choosing (round_trip_input.h) written
// through the plug-in into memory and read back through it. Every line read
// must be the line written, after the widening that the sample mode gives
// 5-bit samples, and a colour-mapped image's palette the last one sent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "round_trip_input.h"
#include "tgaiff.h"

using namespace tgaiff::fuzz;

namespace {

using Bytes = std::vector<uint8_t>;

// The same figure is the size of the buffers handed to IFFCTL_PALETTE and the offset at which a
// colour-mapped input's pixel bytes begin.
constexpr size_t kPaletteBytes = 768;

// Used for opening the file to write, for sizing the host lines and as the expectation when
// reading back, so a change here moves all three together. Fields not set below stay zero.
IFFImageInfo DescriptionOf(const RoundTripInput &input) {
    IFFImageInfo info{};
    info.width = input.width;
    info.height = input.height;
    info.compression = input.compression;
    info.bitsPerSample = input.kind == WrittenKind::Rgb16 ? 5 : 8;
    switch (input.kind) {
        case WrittenKind::Gray:
            info.colorType = IFF_COLOR_GRAY;
            break;
        case WrittenKind::Palette:
            info.colorType = IFF_COLOR_PALETTE;
            break;
        case WrittenKind::Rgba32:
            info.colorType = IFF_COLOR_RGBA;
            break;
        case WrittenKind::GrayAlpha:
            info.colorType = IFF_COLOR_GRAYALPHA;
            break;
        // Rgb16 and Rgb24 both land here; only bitsPerSample, 5 or 8, tells them apart.
        default:
            info.colorType = IFF_COLOR_RGB;
            break;
    }
    return info;
}

// `count` bytes of the input's source from `offset` on, the source repeated;
// zeros when it is empty.
Bytes Take(const Bytes &source, size_t offset, size_t count) {
    Bytes taken(count, 0);
    // The guard also keeps the remainder below from dividing by zero. With a source of 3 bytes,
    // offset 2 and count 4, the bytes taken are those at 2, 0, 1 and 2.
    if (!source.empty()) {
        for (size_t i = 0; i < count; ++i) {
            taken[i] = source[(offset + i) % source.size()];
        }
    }
    return taken;
}

// A written 5-bit sample as reading gives it back: sample modes 2 and 3
// write a byte's top five bits; mode 3 reads them with their top two bits
// repeated below, mode 1 writes and reads the low five; mode 4 scales by
// 31 / 255 and back, rounding to the nearest each way.
uint8_t ReadBack5(uint8_t written, int32_t sampleMode) {
    if (sampleMode == IFF_SAMPLES_SCALED) {
        // Adding 127 and then 15, half of each divisor rounded down, turns the truncating
        // divisions into rounding. A written 200 gives 6327 / 255 = 24, which comes back as 6135 /
        // 31 = 197.
        const uint32_t value = (written * 31u + 127u) / 255u;
        return static_cast<uint8_t>((value * 255u + 15u) / 31u);
    }
    // A written 183 keeps 23 in mode 1 and 22 in modes 2 and 3. Mode 2 then returns 176, and mode
    // 3 returns 176 | 2 = 178.
    const auto value = static_cast<uint8_t>(sampleMode == IFF_SAMPLES_UNSCALED ? written & 31 : written >> 3);
    switch (sampleMode) {
        case IFF_SAMPLES_UNSCALED:
            return value;
        case IFF_SAMPLES_SHIFTED:
            return static_cast<uint8_t>(value << 3);
        // This is mode 3. Mode 0 does not get here, because ExpectedLines returns raw lines before
        // calling this function.
        default:
            return static_cast<uint8_t>((value << 3) | (value >> 3));
    }
}

// Grey with alpha is read as grey, grey, grey, alpha.
Bytes ExpectedLines(const RoundTripInput &input, const Bytes &written) {
    if (input.kind == WrittenKind::GrayAlpha) {
        Bytes expected;
        // Each pair of bytes becomes four, so 10, 200 is expected as 10, 10, 10, 200 and the
        // result is twice as long as what was written.
        for (size_t i = 0; i + 1 < written.size(); i += 2) {
            expected.insert(expected.end(), {written[i], written[i], written[i], written[i + 1]});
        }
        return expected;
    }
    // Only 5-bit samples in a converting mode change on the way; raw lines carry the file's own
    // two bytes per pixel, and other depths ignore the mode.
    if (input.kind != WrittenKind::Rgb16 || input.sampleMode == IFF_SAMPLES_RAW) {
        return written;
    }
    Bytes expected(written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        expected[i] = ReadBack5(written[i], input.sampleMode);
    }
    return expected;
}

// The cast is needed because IFFControl takes one non-const pointer for both directions. The
// handle must be a writing one, and the palette must hold all kPaletteBytes.
void SendPalette(int32_t handle, const Bytes &palette) {
    RequireStatus(IFFControl(handle, IFFCTL_PALETTE, 0, 0, const_cast<uint8_t *>(palette.data())), {IFF_OK},
                  "IFFControl palette write");
}

// Writes the lines and returns the palette that the file must hold.
Bytes WriteImage(FuzzFile &file, const RoundTripInput &input, const Bytes &lines, int32_t lineBytes) {
    IFFImageInfo info = DescriptionOf(input);
    const int32_t handle = OpenMemory(file, IFF_OPEN_WRITE, &info);
    Require(handle > 0, "a valid description opens for writing");
    Require(info.bottomUp == 0, "written files are top row first");
    // The mode has to be set before the line size is asked for, since it decides that size: a
    // 100-pixel line of 5-bit samples is 200 bytes raw and 300 in the other modes.
    RequireStatus(IFFControl(handle, IFFCTL_SAMPLEMODE, input.sampleMode, 0, nullptr), {IFF_OK},
                  "IFFControl");
    int16_t reported = 0;
    RequireStatus(IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reported), {IFF_OK}, "IFFControl");
    Require(reported == lineBytes, "line size as the description gives it");
    // Codes 1 and 2 both write run-length packets.
    const bool rle = input.compression != 0;
    if (input.compactPackets) {
        // Only a run-length image takes a packet rule; the query reports the one in force.
        RequireStatus(IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, nullptr),
                      {rle ? IFF_OK : IFF_ERR_PARAM}, "IFFControl packets");
        // Starts at a value that is neither rule, so a query that stores nothing cannot pass for a
        // right answer.
        int16_t rule = -1;
        RequireStatus(IFFControl(handle, IFFCTL_PACKETS | IFFCTL_QUERY, 0, 0, &rule), {IFF_OK},
                      "IFFControl packets query");
        Require(rule == (rle ? IFF_PACKETS_COMPACT : IFF_PACKETS_STANDARD), "the packet rule in force");
    }

    const bool mapped = input.kind == WrittenKind::Palette;
    const Bytes first = mapped ? Take(input.source, 0, kPaletteBytes) : Bytes{};
    // A map that is never sent must read back as 768 zeros. For other kinds the result stays
    // empty, which tells ReadImageBack to skip the palette check.
    Bytes last = mapped ? Bytes(kPaletteBytes, 0) : Bytes{};
    if (mapped && input.paletteTiming != PaletteTiming::Never) {
        SendPalette(handle, first);
        last = first;
    }
    const auto stride = static_cast<size_t>(lineBytes);
    // Rows go one per call here, each after its own seek. This path sends no map between lines, so
    // with Between timing the first palette remains the expected one.
    if (input.lastRowFirst && !rle) {
        for (int32_t row = input.height - 1; row >= 0; --row) {
            RequireStatus(IFFSeek(handle, row), {IFF_OK}, "IFFSeek");
            RequireStatus(IFFPutLine(handle, 1, lines.data() + static_cast<size_t>(row) * stride), {IFF_OK},
                          "IFFPutLine");
        }
    } else {
        // The refused seek must also leave the handle usable, as the lines that follow are still
        // expected to succeed.
        if (rle) {
            RequireStatus(IFFSeek(handle, 0), {IFF_ERR_NOSEEK},
                          "IFFSeek on a compressed image being written");
        }
        bool sentBetween = false;
        for (int32_t row = 0; row < input.height;) {
            // The last call is cut to the rows left: 10 rows at 4 per call go as 4, 4 and 2.
            // IFFPutLine would refuse a whole call that ran past the height.
            const auto count = static_cast<uint32_t>(
                std::min<int64_t>(input.linesPerCall, static_cast<int64_t>(input.height) - row));
            RequireStatus(IFFPutLine(handle, count, lines.data() + static_cast<size_t>(row) * stride),
                          {IFF_OK}, "IFFPutLine");
            row += static_cast<int32_t>(count);
            if (rle) {
                RequireStatus(IFFControl(handle, IFFCTL_PACKETS, IFF_PACKETS_STANDARD, 0, nullptr),
                              {IFF_ERR_PARAM}, "IFFControl packets after the first line");
            }
            // Fires once, after the first call that reaches half the height rounded up. With 5
            // rows and 2 per call that is after row 4; an image of one row gets it after its only
            // line.
            if (mapped && input.paletteTiming == PaletteTiming::Between && !sentBetween &&
                row >= (input.height + 1) / 2) {
                // A map sent between lines changes none of them.
                last = Take(input.source, 1, kPaletteBytes);
                SendPalette(handle, last);
                sentBetween = true;
            }
        }
    }
    if (mapped && input.paletteTiming == PaletteTiming::BeforeAndAfter) {
        // Each later map starts one byte further into the source, so a stale map shows up unless
        // the source's bytes repeat.
        last = Take(input.source, 2, kPaletteBytes);
        SendPalette(handle, last);
    }
    RequireStatus(IFFClose(handle), {IFF_OK}, "IFFClose");
    return last;
}

void ReadImageBack(FuzzFile &file, const RoundTripInput &input, const Bytes &expected, const Bytes &palette) {
    IFFImageInfo info{};
    const int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    Require(handle > 0, "a written file opens for reading");
    const IFFImageInfo written = DescriptionOf(input);
    // The one colour type that changes between writing and reading.
    const int32_t colorType = written.colorType == IFF_COLOR_GRAYALPHA ? IFF_COLOR_RGBA : written.colorType;
    Require(info.width == written.width && info.height == written.height && info.colorType == colorType &&
                info.bitsPerSample == written.bitsPerSample &&
                info.compression == (input.compression == 0 ? IFF_COMPRESS_NONE : IFF_COMPRESS_RLE) &&
                info.bottomUp == 0,
            "the description reads back as written");
    RequireStatus(IFFControl(handle, IFFCTL_SAMPLEMODE, input.sampleMode, 0, nullptr), {IFF_OK},
                  "IFFControl");
    Bytes lines(expected.size());
    // Taken from the description just read, not from the writing side: grey with alpha now needs
    // four bytes a pixel instead of two. Stride times height must equal expected.size(), or the
    // reads below would overrun the buffer.
    const auto stride = static_cast<size_t>(HostLineBytes(info, input.sampleMode));
    for (int32_t row = 0; row < input.height;) {
        const auto count = static_cast<uint32_t>(
            std::min<int64_t>(input.linesPerCall, static_cast<int64_t>(input.height) - row));
        RequireStatus(IFFGetLine(handle, count, lines.data() + static_cast<size_t>(row) * stride), {IFF_OK},
                      "IFFGetLine");
        row += static_cast<int32_t>(count);
    }
    Require(lines == expected, "lines read back are the lines written");
    // A separate buffer of one full line, so this extra read cannot touch the lines already
    // compared.
    Bytes none(stride);
    RequireStatus(IFFGetLine(handle, 1, none.data()), {IFF_ERR_READ}, "IFFGetLine past the last line");
    if (!palette.empty()) {
        Bytes read(kPaletteBytes);
        // Asked for after the last line and after a failed read, so the palette must still be
        // reachable from there.
        RequireStatus(IFFControl(handle, IFFCTL_PALETTE, 0, 0, read.data()), {IFF_OK},
                      "IFFControl palette read");
        Require(read == palette, "the palette reads back as last sent");
    }
    RequireStatus(IFFClose(handle), {IFF_OK}, "IFFClose");
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    NoteSettledAllocations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const RoundTripInput input = DecodeRoundTripInput(data, size);
    const IFFImageInfo description = DescriptionOf(input);
    const int32_t lineBytes = HostLineBytes(description, input.sampleMode);
    // A colour-mapped image's pixels follow its palette in the source. Any byte is a valid index,
    // because the map keeps its default length of 256 entries.
    const size_t pixelsFrom = input.kind == WrittenKind::Palette ? kPaletteBytes : 0;
    const Bytes lines = Take(input.source, pixelsFrom, static_cast<size_t>(lineBytes) * input.height);
    {
        // The inner scope destroys the file and the palette before the allocation check below
        // runs.
        FuzzFile file;
        const Bytes palette = WriteImage(file, input, lines, lineBytes);
        ReadImageBack(file, input, ExpectedLines(input, lines), palette);
    }
    RequireAllocationsSettled();
    return 0;
}
