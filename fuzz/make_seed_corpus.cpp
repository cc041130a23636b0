// Writes the fuzz targets' seed corpus into a folder: for the reading target
// TGA files written by the plug-in itself, in every kind it writes, and
// built by the tests' TGA builder in the kinds it only reads; for the
// round-trip and control targets, inputs of every kind and a few call
// sequences; for the index target, true, edited and forged indexes. The output depends on nothing but this
// program.
//
//   make_seed_corpus FOLDER   (makes FOLDER/read, FOLDER/round_trip, FOLDER/control, FOLDER/index)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "round_trip_input.h"
#include "tga_builder.h"
#include "tgaiff.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tgaiff::fuzz::EncodeRoundTripInput;
using tgaiff::fuzz::PaletteTiming;
using tgaiff::fuzz::RoundTripInput;
using tgaiff::fuzz::WrittenKind;
namespace fs = std::filesystem;

// Bytes of a fixed pattern: stretches of one value and stretches that
// change, so run-length rows get both kinds of packet.
Bytes Pattern(size_t count, uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so the same count and seed give
    // the same bytes on every platform. A distribution object here would lose that, as its results
    // may differ between libraries.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        // Stretches are seven bytes long whatever the pixel size: bytes 0 to 6 hold the seed's low
        // byte, 7 to 13 are random, 14 to 20 hold the seed again. Seven bytes still cover two
        // whole 24-bit pixels, so a repeat exists at that depth too. The generator advances only
        // in the changing stretches.
        bytes[i] = (i / 7) % 2 == 0 ? static_cast<uint8_t>(seed) : static_cast<uint8_t>(random() & 0xFF);
    }
    return bytes;
}

void Save(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state and the write then does nothing, so this
    // one test after the write catches both.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A file written through the plug-in's own writer and default file calls.
void WriteThroughPlugin(const fs::path &path, int32_t colorType, int32_t bitsPerSample, int32_t compression) {
    constexpr int32_t kWidth = 9;
    constexpr int32_t kHeight = 6;
    IFFImageInfo info{};
    info.width = kWidth;
    info.height = kHeight;
    info.colorType = colorType;
    info.bitsPerSample = bitsPerSample;
    info.compression = compression;
    const int32_t handle = IFFOpen(path.c_str(), IFF_OPEN_WRITE, &info);
    // Stays 0 when the open or the request fails; the pattern below is then empty and the line
    // write is skipped.
    int16_t lineBytes = 0;
    // From here on each step runs only if those before it succeeded, and a failure is kept in this
    // flag until the handle has been closed.
    bool good = handle > 0 && IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) == IFF_OK;
    if (good && colorType == IFF_COLOR_PALETTE) {
        Bytes palette = Pattern(768, 3);
        good = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette.data()) == IFF_OK;
    }
    // The pattern is seeded with the colour type alone, so the plain and the run-length file of
    // one kind hold the same lines.
    const Bytes lines = Pattern(static_cast<size_t>(lineBytes) * kHeight, static_cast<uint32_t>(colorType));
    good = good && IFFPutLine(handle, kHeight, lines.data()) == IFF_OK;
    // The order of the tests matters: a handle that never opened is not closed, while one that did
    // is closed even if a later step failed, because the flag is looked at last.
    if (handle <= 0 || IFFClose(handle) != IFF_OK || !good) {
        std::fprintf(stderr, "the plug-in could not write %s\n", path.c_str());
        std::exit(1);
    }
}

void MakeReadSeeds(const fs::path &folder) {
    struct Written {
        const char *name;
        int32_t colorType;
        int32_t bitsPerSample;
    };
    for (const Written &w : {Written{"gray8", IFF_COLOR_GRAY, 8}, Written{"mapped8", IFF_COLOR_PALETTE, 8},
                             Written{"rgb16", IFF_COLOR_RGB, 5}, Written{"rgb24", IFF_COLOR_RGB, 8}}) {
        WriteThroughPlugin(folder / (std::string(w.name) + ".tga"), w.colorType, w.bitsPerSample,
                           IFF_COMPRESS_NONE);
        WriteThroughPlugin(folder / (std::string(w.name) + "_rle.tga"), w.colorType, w.bitsPerSample,
                           IFF_COMPRESS_RLE);
    }

    // Kinds the plug-in reads but does not write.
    using tgaiff::test::TgaSpec;
    struct Built {
        const char *name;
        TgaSpec spec;
    };
    std::mt19937 random(11);
    auto image = [](uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t descriptor) {
        TgaSpec spec;
        spec.imageType = type;
        spec.pixelDepth = depth;
        spec.width = width;
        spec.height = height;
        spec.descriptor = descriptor;
        const size_t bytes = static_cast<size_t>(width) * height * ((depth + 7) / 8);
        spec.pixels = Pattern(bytes, depth);
        return spec;
    };
    std::vector<Built> built = {
        {"rgba32", image(2, 32, 6, 4, 0x28)},
        {"rgb15_right_to_left", image(2, 15, 5, 3, 0x10)},
        {"gray_alpha16", image(3, 16, 4, 4, 0x20)},
        {"rgb24_bottom_up_id", image(2, 24, 3, 5, 0x00)},
    };
    built.back().spec.idLength = 11;
    TgaSpec mapped16 = image(1, 8, 4, 4, 0x20);
    mapped16.colorMapType = 1;
    mapped16.mapFirstEntry = 250;
    mapped16.mapLength = 10;
    mapped16.mapEntryBits = 16;
    mapped16.map = Pattern(20, 16);
    built.push_back({"mapped_16bit_entries_past_255", mapped16});
    TgaSpec grayMap = image(1, 8, 4, 2, 0x20);
    grayMap.colorMapType = 1;
    grayMap.mapLength = 4;
    grayMap.mapEntryBits = 8;
    grayMap.map = {0, 80, 160, 240};
    built.push_back({"mapped_gray_entries", grayMap});
    // Packets that cross row ends and span several rows.
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{32}}) {
        TgaSpec spec = image(depth == 8 ? 11 : 10, depth, 3, 40, 0x20);
        spec.pixels = tgaiff::test::EncodeRandomPackets(spec.pixels, depth / 8, 3, random).packets;
        built.push_back({depth == 8    ? "rle8_spanning_rows"
                         : depth == 16 ? "rle16_spanning_rows"
                         : depth == 24 ? "rle24_spanning_rows"
                                       : "rle32_spanning_rows",
                         spec});
    }
    for (const Built &b : built) {
        Save(folder / (std::string(b.name) + ".tga"), tgaiff::test::BuildTga(b.spec));
    }

    // The file's own fields: an ID field, a 16-bit map on a run-length
    // true-colour image, a TGA 2.0 extension area and the footer naming it.
    // The footer's last byte, 0, picks lines one a call, before which the
    // fields are read once.
    TgaSpec fields = image(10, 24, 5, 6, 0x08);
    fields.pixels = tgaiff::test::EncodeRandomPackets(fields.pixels, 3, 5, random).packets;
    fields.idLength = 7;
    fields.colorMapType = 1;
    fields.mapLength = 3;
    fields.mapEntryBits = 16;
    fields.map = Pattern(6, 16);
    Bytes file = tgaiff::test::BuildTga(fields);
    const auto area = static_cast<uint32_t>(file.size());
    Bytes extension = Pattern(495, 8);
    extension[0] = 0xEF;
    extension[1] = 0x01;
    extension[494] = 3;
    file.insert(file.end(), extension.begin(), extension.end());
    const char signature[] = "TRUEVISION-XFILE.";
    Bytes footer(26, 0);
    for (size_t i = 0; i < 4; ++i) {
        footer[i] = static_cast<uint8_t>(area >> (8 * i));
    }
    std::copy(signature, signature + sizeof signature, footer.begin() + 8);
    file.insert(file.end(), footer.begin(), footer.end());
    Save(folder / "fields_extension_area.tga", file);
}

void MakeRoundTripSeeds(const fs::path &folder) {
    int index = 0;
    for (WrittenKind kind : {WrittenKind::Gray, WrittenKind::Palette, WrittenKind::Rgb16, WrittenKind::Rgb24,
                             WrittenKind::Rgba32, WrittenKind::GrayAlpha}) {
        for (int32_t compression : {0, 1, 2}) {
            for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
                if (kind != WrittenKind::Rgb16 && mode != IFF_SAMPLES_REPLICATED) {
                    continue;
                }
                RoundTripInput input;
                input.kind = kind;
                input.compression = compression;
                input.sampleMode = mode;
                input.width = 1 + (index * 37) % 140;
                input.height = 1 + (index * 11) % 9;
                input.linesPerCall = 1 + static_cast<uint32_t>(index % 3);
                input.paletteTiming = static_cast<PaletteTiming>(index % 4);
                input.lastRowFirst = index % 2 == 0;
                input.compactPackets = index % 3 != 0;
                input.source =
                    Pattern(kind == WrittenKind::Palette ? 900 : 200, static_cast<uint32_t>(index));
                char name[64];
                std::snprintf(name, sizeof name, "kind%d_compression%d_mode%d", static_cast<int>(kind),
                              compression, mode);
                Save(folder / name, EncodeRoundTripInput(input));
                ++index;
            }
        }
    }
}

// Operations of the control target: code, three argument bytes.
void Op(Bytes &bytes, uint8_t code, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0) {
    // Every operation is four bytes, with unused arguments written as 0, so the next one starts at
    // a fixed distance.
    bytes.insert(bytes.end(), {code, a, b, c});
}

void MakeControlSeeds(const fs::path &folder) {
    enum : uint8_t {
        kOpen,
        kOpenBadly,
        kClose,
        kGetLine,
        kPutLine,
        kSeek,
        kControl,
        kFailCall,
        kFailAlloc,
        kLoad
    };
    // Reads each starting file, with seeks, control requests and a double close.
    Bytes reading;
    for (uint8_t file = 0; file < 3; ++file) {
        Op(reading, kOpen, file, 0, 0);
        reading.push_back(0);  // the description byte an open takes
        Op(reading, kControl, file, 4, 0);
        Op(reading, kControl, file, 2, 0);
        Op(reading, kControl, file, 3, 1);
        Op(reading, kGetLine, file, 2, 0);
        Op(reading, kSeek, file, 1, 0);
        Op(reading, kGetLine, file, 4, 0);
        Op(reading, kSeek, file, 0, 0);
        Op(reading, kControl, file, 0, 0);
        Op(reading, kClose, file);
        Op(reading, kClose, file);
    }
    Save(folder / "read_each_file", reading);

    // Writes an image, refuses lines on the wrong handle, then reads it back.
    Bytes writing;
    Op(writing, kOpen, 3, 1, 0x22);  // RGB, 8 bits, compression 2
    writing.push_back(0x0A);         // 7 x 2 pixels
    Op(writing, kPutLine, 0, 2, 0);
    Op(writing, kSeek, 0, 0, 0);
    Op(writing, kGetLine, 0, 1, 0);
    Op(writing, kControl, 0, 2, 0);
    Op(writing, kClose, 0);
    Op(writing, kOpen, 3, 0, 0);
    writing.push_back(0);
    Op(writing, kPutLine, 1, 1, 0);
    Op(writing, kGetLine, 1, 2, 0);
    Op(writing, kClose, 1);
    Save(folder / "write_then_read", writing);

    // The file's own fields: read from the colour-mapped starting file, then
    // set on a colour-mapped image written with a short map, bottom row
    // first and an ID field, before its lines; queried on both.
    Bytes fields;
    Op(fields, kOpen, 1, 0, 0);
    fields.push_back(0);
    for (uint8_t code = 8; code < 14; ++code) {
        Op(fields, kControl, 0, code, 0);
        Op(fields, kControl, 0, static_cast<uint8_t>(code | 0x40), 0);
    }
    Op(fields, kGetLine, 0, 2, 0);
    Op(fields, kClose, 0);
    Op(fields, kOpen, 3, 1, 0x01);   // colour-mapped, 8 bits, uncompressed
    fields.push_back(0x0A);          // 7 x 2 pixels
    Op(fields, kControl, 1, 11, 6);  // a map of 4 entries
    Op(fields, kControl, 1, 9, 5);   // an ID field of 3 bytes
    Op(fields, kControl, 1, 10, 3);  // bottom row first
    Op(fields, kControl, 1, 2, 0);
    Op(fields, kControl, 1, 8, 0);
    Op(fields, kControl, 1, 8 | 0x40, 0);
    Op(fields, kPutLine, 1, 2, 0);
    Op(fields, kControl, 1, 10, 2);  // refused after the lines
    Op(fields, kClose, 1);
    Save(folder / "file_fields", fields);

    // Failing callbacks and allocations, bad arguments, a file of the input's own.
    Bytes failing;
    Op(failing, kFailCall, 1, 3);
    Op(failing, kOpen, 1, 0, 0);
    failing.push_back(0);
    Op(failing, kFailAlloc, 1);
    Op(failing, kOpen, 0, 3, 0);
    failing.push_back(0);
    Op(failing, kOpenBadly, 0, 0);
    Op(failing, kOpenBadly, 0, 1);
    Op(failing, kOpenBadly, 0, 2);
    Op(failing, kLoad, 2, 5);
    const Bytes own = Pattern(20, 2);
    failing.insert(failing.end(), own.begin(), own.end());
    Op(failing, kOpen, 2, 0, 0);
    failing.push_back(0);
    Op(failing, kGetLine, 255, 1, 0);
    Op(failing, kClose, 255);
    Save(folder / "failures_and_bad_arguments", failing);
}

// Inputs of the index target: choices (depth, narrow rows, what becomes of
// the index), image seed, rows passed, cut, then the changes.
void MakeIndexSeeds(const fs::path &folder) {
    static const char *const kSources[] = {"true", "edited_resealed", "edited", "forged_entries"};
    for (uint8_t source = 0; source < 4; ++source) {
        for (uint8_t depth = 0; depth < 4; ++depth) {
            const bool narrow = (depth + source) % 2 == 0;
            Bytes input = {static_cast<uint8_t>(depth | (narrow ? 4 : 0) | source << 3),
                           static_cast<uint8_t>(17 * depth + source), 0, static_cast<uint8_t>(depth * 20), 0};
            if (source == 1 || source == 2) {
                // Edits in the fields and in the entries.
                input.insert(input.end(), {3, 0, 0x01, 40, 0, 0x80, 60, 0, 0x10});
            } else if (source == 3) {
                // The first row where it belongs, then rows out of order.
                input.insert(input.end(), {0x00, 0x09, 0, 0, 0,    0,    0, 0, 0x00, 0x0A, 0, 0,
                                           0,    0,    0, 0, 0x80, 0x09, 0, 0, 0,    0,    0, 0});
            }
            char name[64];
            std::snprintf(name, sizeof name, "%s_depth%d", kSources[source], 8 * (depth + 1));
            Save(folder / name, input);
        }
    }
    // A cut index.
    Save(folder / "true_cut", Bytes{2, 9, 0, 30, 0x83});
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    for (const char *target : {"read", "round_trip", "control", "index"}) {
        fs::remove_all(root / target);
        fs::create_directories(root / target);
    }
    MakeReadSeeds(root / "read");
    MakeRoundTripSeeds(root / "round_trip");
    MakeControlSeeds(root / "control");
    MakeIndexSeeds(root / "index");
    return 0;
}
