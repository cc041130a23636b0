// The benchmark: decodes and encodes its images through the plug-in, by the
// default file callbacks on files in the page cache and by an in-memory
// callback table, next to memcpy, read(2) and write(2) of the same bytes and
// stb_image / stb_image_write on the same images, and prints per path the
// median of the repetitions in MB/s of host pixel bytes with the ratios of
// this one run. The machine may be shared and noisy: the ratios count.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "baselines.h"
#include "images.h"
#include "memory_file.h"
#include "meter.h"
#include "other_peers.h"
#include "peer_paths.h"
#include "plugin_paths.h"
#include "tgaiff.h"

namespace tgaiff::bench {

namespace {

// Parse fills this and checks the numbers. `size` is the side of the square pictures, so it also
// serves as the number of rows. An empty `directory` makes Workspace create a folder of its own.
struct Options {
    int32_t size = 4096;
    int repetitions = 9;
    // Makes Run skip the listing pass and the peers that run elsewhere; the meter gets it too.
    bool callgrind = false;
    std::string directory;
    std::string only;  // when set, only the paths whose name holds it
};

// Ends the process with status 1, so helpers such as PluginFile can return their result directly
// and need no error value.
[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

// An option with a value takes the next argument by advancing `i`. If it stands last on the line,
// hasValue is false, its branch is passed over and the usage message ends the run.
Options Parse(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            options.size = std::atoi(argv[++i]);
        } else if (arg == "--repetitions" && hasValue) {
            options.repetitions = std::atoi(argv[++i]);
        } else if (arg == "--dir" && hasValue) {
            options.directory = argv[++i];
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--callgrind") {
            options.callgrind = true;
        } else {
            Fail("usage: tgaiff_bench [--size N] [--repetitions N] [--dir DIR] [--only TEXT] [--callgrind]");
        }
    }
    // atoi returns 0 for text that holds no number, which both checks reject. At the upper limit a
    // picture of four bytes a pixel takes 16384 * 16384 * 4 = 1,073,741,824 bytes, still within
    // int32_t.
    if (options.size < 16 || options.size > 16384 || options.repetitions < 1) {
        Fail("--size takes 16 to 16384, --repetitions at least 1");
    }
    return options;
}

// The shared in-memory file with nothing recorded, as a host's own table at
// its cheapest; `room` is obtained at once, so writing never grows it.
struct BenchFile : test::MemoryFile {
    // Decode passes contents and leaves `room` at 0, where reserve does nothing; Encode passes no
    // contents and the size of the file it expects.
    explicit BenchFile(std::vector<uint8_t> contents = {}, size_t room = 0)
        : MemoryFile(std::move(contents)) {
        recordCalls = false;
        bytes.reserve(room);
    }
};

// The TGA files measured, on disk (so in the page cache) and in memory.
struct TgaFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Owns the list of files the benchmark makes and, when it created the folder itself, the folder
// too. Copying is deleted because two destructors would remove the same files.
class Workspace {
public:
    // A folder given by name is used as it is and has to exist already, since ofstream creates
    // files but not folders.
    explicit Workspace(std::string directory) : directory_(std::move(directory)) {
        if (directory_.empty()) {
            // In memory where the system has a tmpfs there, so that no path
            // waits for a disk.
            char shared[] = "/dev/shm/tgaiff-bench-XXXXXX";
            char temporary[] = "/tmp/tgaiff-bench-XXXXXX";
            // mkdtemp replaces the X's in the array it is given and returns a pointer to that same
            // array, or null on failure. The templates therefore have to be writable arrays rather
            // than string literals.
            const char *made = mkdtemp(shared);
            if (made == nullptr) {
                made = mkdtemp(temporary);
            }
            if (made == nullptr) {
                Fail("cannot make a temporary folder");
            }
            // Copies the name into the member before the local arrays go out of scope.
            directory_ = made;
            owned_ = true;
        }
    }
    // Files in a folder named by --dir stay, for looking at them later.
    ~Workspace() {
        if (!owned_) {
            return;
        }
        // The list may name a file twice, as Encode registers written.tga for each path, or name
        // one that was not created; remove then returns an error that is ignored. The files go
        // first because rmdir takes only an empty folder.
        for (const std::string &path : paths_) {
            std::remove(path.c_str());
        }
        rmdir(directory_.c_str());
    }
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // Writes the bytes and hands them back together with their path, so one TgaFile serves both
    // the file and the in-memory measurements of a path.
    TgaFile Save(const std::string &name, std::vector<uint8_t> bytes) {
        TgaFile file{directory_ + "/" + name, std::move(bytes)};
        std::ofstream out(file.path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
        if (!out) {
            Fail("cannot write " + file.path);
        }
        paths_.push_back(file.path);
        return file;
    }

    // Registers the name for removal and creates nothing; whoever gets the path writes the file.
    std::string PathOf(const std::string &name) {
        paths_.push_back(directory_ + "/" + name);
        return paths_.back();
    }

private:
    std::string directory_;
    bool owned_ = false;
    std::vector<std::string> paths_;
};

// The image descriptor's bit 5: rows stored top first.
constexpr uint8_t kTopDown = 0x20;
// The last byte of the 18-byte TGA header.
constexpr size_t kDescriptorByte = 17;

// Changes the row-order bit alone and moves no pixel, so a reader that honours the bit sees the
// same rows in the opposite order. A descriptor of 0x28 becomes 0x08 when `topDown` is false. The
// file must hold at least the header.
std::vector<uint8_t> WithDescriptor(std::vector<uint8_t> file, bool topDown) {
    file[kDescriptorByte] =
        static_cast<uint8_t>(topDown ? file[kDescriptorByte] | kTopDown : file[kDescriptorByte] & ~kTopDown);
    return file;
}

// The braces zero every field first, so what is not set here reaches the plug-in as 0.
// `bitsPerSample` counts one sample: 5 describes the 16-bit files, 8 the others.
IFFImageInfo Description(const HostImage &image, int32_t colorType, int32_t bitsPerSample, bool rle) {
    IFFImageInfo info{};
    info.width = image.width;
    info.height = image.height;
    info.colorType = colorType;
    info.bitsPerSample = bitsPerSample;
    info.compression = rle ? IFF_COMPRESS_RLE : IFF_COMPRESS_NONE;
    return info;
}

// A file written by the plug-in, into memory.
std::vector<uint8_t> PluginFile(const HostImage &image, IFFImageInfo info, int32_t sampleMode,
                                int32_t packets = -1) {
    // No room is reserved, as the size is unknown until the file is written. Encode takes the size
    // of this result to reserve room for its timed runs.
    BenchFile memory;
    if (!Write(Source{&memory, true}, info, sampleMode, image.pixels.data(), packets)) {
        Fail("the plug-in could not write a test image");
    }
    return memory.bytes;
}

// A file written by stb_image_write, top row first and marked so, so that
// neither reader turns the picture over.
std::vector<uint8_t> PeerFile(const HostImage &image, bool rle) {
    std::vector<uint8_t> out;
    if (!StbEncode(image, rle, out)) {
        Fail("stb could not write a test image");
    }
    return WithDescriptor(out, true);
}

// Both readers must deliver the same pixels, or the comparison means nothing.
void CheckSamePixels(const TgaFile &file, const HostImage &expected) {
    // stb is checked first, against the picture the file was made from, and then the plug-in
    // against the same picture. Comparing the two readers with each other alone would miss an
    // error they share.
    const HostImage peer = StbDecodeImage(file.bytes);
    if (peer.pixels != expected.pixels) {
        Fail(file.path + ": stb reads other pixels than were written");
    }
    std::vector<uint8_t> host(expected.Bytes());
    BenchFile memory(file.bytes);
    if (!ReadForward(Source{&memory, true}, IFF_SAMPLES_REPLICATED, host.data(), host.size()) ||
        host != expected.pixels) {
        Fail(file.path + ": the plug-in reads other pixels than were written");
    }
}

// Lines an IFFGetLine or IFFPutLine in the paths that pass several.
constexpr uint32_t kLinesPerCall = 64;

// The plain name stays at the front, so --only with "raw 24 photo" picks the path with one line a
// call and the one with several.
std::string SeveralLines(const std::string &name) {
    return name + ", " + std::to_string(kLinesPerCall) + " lines a call";
}

// Times are in seconds, and 0 means not measured: tables print it as "-", and FastestPeer and
// Target pass over it. `name` is also part of the key under which the other peers' times are
// looked up. Backward gives `io` and `copy` other meanings in its second figure.
struct Figures {
    std::string name;
    size_t hostBytes = 0;
    double file = 0;          // the plug-in by the default file callbacks
    double memory = 0;        // the plug-in by the in-memory table
    double stbFile = 0;       // stb from or into a file
    double stbMemory = 0;     // stb from or into memory
    double pillowFile = 0;    // Pillow from or into a file
    double pillowMemory = 0;  // Pillow from or into memory
    double magickFile = 0;    // ImageMagick's convert, one process a run, from or into a file
    double copy = 0;          // memcpy of the host bytes
    double io = 0;            // read(2) or write(2) of the whole file in one call
    double ioRows = 0;        // the same, one call for each row's share of the file
};

// The defaults are what FastestPeer returns when no peer was timed, so the table shows "-" for the
// name as well.
struct PeerTime {
    const char *name = "-";
    double seconds = 0;
};

// The fastest peer of the path, working from files or from memory.
PeerTime FastestPeer(const Figures &f, bool fromFile) {
    // ImageMagick runs as a process on files, so it has no time in memory and enters there as 0.
    const PeerTime candidates[] = {
        {"stb", fromFile ? f.stbFile : f.stbMemory},
        {"Pil", fromFile ? f.pillowFile : f.pillowMemory},
        {"IM", fromFile ? f.magickFile : 0},
    };
    PeerTime best;
    for (const PeerTime &candidate : candidates) {
        // A time of 0 must not win as the fastest, and best.seconds == 0 marks that nothing is
        // chosen yet. With stb at 12 ms, Pillow at 0 and ImageMagick at 90 ms, stb is returned. On
        // a tie the earlier entry stays.
        if (candidate.seconds > 0 && (best.seconds == 0 || candidate.seconds < best.seconds)) {
            best = candidate;
        }
    }
    return best;
}

double MegabytesPerSecond(size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

// Gives 0 when either time is missing, which Cell prints as "-" and Target leaves out.
double Ratio(double numerator, double denominator) {
    return numerator > 0 && denominator > 0 ? numerator / denominator : 0;
}

// Fixed-width table cells; "-" where a path does not exist.
std::string Cell(double value, const char *format) {
    // `format` must hold exactly one conversion for a double. snprintf cuts longer text to the
    // buffer, and the returned string is a copy of it.
    char text[32];
    if (value <= 0) {
        std::snprintf(text, sizeof text, "%s", "-");
    } else {
        std::snprintf(text, sizeof text, format, value);
    }
    return text;
}

// One decimal below 100 ms, none from there on. The choice is made before rounding, so 99.96 ms
// prints as 100.0.
std::string Milliseconds(double seconds) {
    return Cell(seconds * 1e3, seconds * 1e3 >= 100 ? "%.0f" : "%.1f");
}

// The header lines and the rows share this format, and all 17 columns are strings so that "-" and
// titles fit anywhere. A new column needs an argument in PrintRow and in both header lines of
// PrintHeader, in the same place.
constexpr const char *kRowFormat =
    "%-32s %5s %7s %7s %7s %7s %7s %7s %7s %-3s %5s %-3s %5s %7s %7s %5s %5s\n";

// The strings behind the c_str() pointers are temporaries that live until the printf call is
// finished, so they may be passed directly but not kept.
void PrintRow(const Figures &f) {
    const PeerTime bestFile = FastestPeer(f, true);
    const PeerTime bestMemory = FastestPeer(f, false);
    std::printf(kRowFormat, f.name.c_str(), Cell(static_cast<double>(f.hostBytes) / 1e6, "%.1f").c_str(),
                Milliseconds(f.file).c_str(), Milliseconds(f.memory).c_str(), Milliseconds(f.stbFile).c_str(),
                Milliseconds(f.stbMemory).c_str(), Milliseconds(f.pillowFile).c_str(),
                Milliseconds(f.pillowMemory).c_str(), Milliseconds(f.magickFile).c_str(), bestFile.name,
                Cell(Ratio(bestFile.seconds, f.file), "%.2f").c_str(), bestMemory.name,
                Cell(Ratio(bestMemory.seconds, f.memory), "%.2f").c_str(), Milliseconds(f.io).c_str(),
                Milliseconds(f.ioRows).c_str(), Cell(Ratio(f.file, f.io), "%.2f").c_str(),
                Cell(Ratio(f.file, f.ioRows), "%.2f").c_str());
}

// `io` names the system call, read(2) or write(2), and heads both the whole-file and the by-row
// column.
void PrintHeader(const char *title, const char *io) {
    std::printf("\n%s (ms, medians)\n", title);
    std::printf(kRowFormat, "path", "host", "tgaiff", "tgaiff", "stb", "stb", "Pillow", "Pillow", "IM", "by",
                "file", "by", "mem", io, io, "file", "file");
    std::printf(kRowFormat, "", "MB", "file", "memory", "file", "memory", "file", "memory", "file", "", "x",
                "", "x", "whole", "by row", "/io", "/rows");
}

// Measures one path per call of Decode, Encode or Backward. Run may go through the same calls
// twice: first while listing, when paths only hand their files to the other peers, then for
// timing, when those peers' results are looked up again by section and name. Names and sections
// must therefore be the same in both passes. The host buffers are shared by all paths and hold
// whatever the last one left.
class Bench {
public:
    // The pictures are square, so the size is also the number of calls the by-row baselines make
    // for the pixel data.
    Bench(const Options &options, Workspace &workspace, OtherPeers &peers)
        : meter_(options.callgrind, options.repetitions),
          workspace_(workspace),
          peers_(peers),
          only_(options.only),
          rows_(options.size) {}

    // While listing, the paths only name their files to the other peers.
    void SetListing(bool listing) { listing_ = listing; }
    // True in the two cases where a table would be meaningless: while listing nothing is timed,
    // and while counting the meter is not after times.
    [[nodiscard]] bool Quiet() const { return listing_ || meter_.Counting(); }

    // `hostBytes` must be what `sampleMode` delivers for this picture, as it sizes the buffers and
    // the memcpy baseline: a 16-bit file gives two bytes a pixel in mode 0 and three in the
    // others. A path left out, or merely listed, returns a figure whose times are all 0.
    Figures Decode(const std::string &name, const TgaFile &file, int32_t sampleMode, size_t hostBytes,
                   bool peer, uint32_t linesPerCall = 1) {
        Figures f;
        f.name = name;
        // Tested before listing, so that the other peers do not spend time on paths that --only
        // leaves out.
        if (!Selected(name)) {
            return f;
        }
        if (listing_) {
            if (peer) {
                peers_.AddDecode(PeerKey(name), file.path);
            }
            return f;
        }
        f.hostBytes = hostBytes;
        // Has to come before the first measurement. The buffer only grows, so after a 32-bit path
        // host_ may be larger than this picture.
        EnsureRoom(hostBytes);
        // The file is copied into the in-memory table here, outside the timed part.
        BenchFile memory(file.bytes);
        // The callable does one complete run from opening to the last line and returns whether it
        // succeeded; everything it needs is prepared outside it.
        f.file = meter_.Measure(Label(name, "plug-in file"), [&] {
            return ReadForward(Source{file.path.c_str(), false}, sampleMode, host_.data(), host_.size(),
                               linesPerCall);
        });
        f.memory = meter_.Measure(Label(name, "plug-in memory"), [&] {
            return ReadForward(Source{&memory, true}, sampleMode, host_.data(), host_.size(), linesPerCall);
        });
        // stb runs in this process and is timed now; the other peers ran before this pass, so
        // their times are just looked up.
        if (peer) {
            f.stbMemory = meter_.Measure(Label(name, "stb"), [&] { return StbDecode(file.bytes) != 0; });
            f.stbFile = meter_.Measure(Label(name, "stb file"),
                                       [&] { return StbDecodeFile(file.path.c_str()) != 0; });
            TakeOtherPeers(f);
        }
        // Copies hostBytes and not host_.size(), since the buffers may still have the size of a
        // larger picture.
        f.copy = meter_.Measure(Label(name, "memcpy"), [&] {
            CopyBytes(host_.data(), source_.data(), hostBytes);
            return true;
        });
        // ReadWholeFile expects a buffer that already has the file's size, and resizing here keeps
        // that work out of the timing.
        fileBuffer_.resize(file.bytes.size());
        f.io = meter_.Measure(Label(name, "read(2)"),
                              [&] { return ReadWholeFile(file.path.c_str(), fileBuffer_); });
        f.ioRows = meter_.Measure(Label(name, "read(2) by row"),
                                  [&] { return ReadFileByRows(file.path.c_str(), rows_, fileBuffer_); });
        Report(f);
        return f;
    }

    // `image` is laid out as `sampleMode` needs it, while `peerImage` is the picture given to stb
    // and the others; null leaves the peers out. With `linesPerCall` above 1 the plug-in gets
    // several rows in each call.
    Figures Encode(const std::string &name, const HostImage &image, IFFImageInfo info, int32_t sampleMode,
                   const HostImage *peerImage, int32_t packets = -1, uint32_t linesPerCall = 1) {
        Figures f;
        f.name = name;
        if (!Selected(name)) {
            return f;
        }
        const bool rle = info.compression == IFF_COMPRESS_RLE;
        if (listing_) {
            if (peerImage != nullptr) {
                // Pillow's names for the pixel layouts. A picture of two bytes a pixel would also
                // come out as RGBA here, so `peerImage` must have 1, 3 or 4 bytes a pixel; the
                // grey-with-alpha paths pass null.
                const char *mode =
                    peerImage->pixelBytes == 1 ? "L" : (peerImage->pixelBytes == 3 ? "RGB" : "RGBA");
                const std::string pixels = PixelFile(*peerImage);
                // Every encoding job gets the same output name, so the folder holds one such file
                // instead of one per path.
                peers_.AddEncode(PeerKey(name), pixels, mode, peerImage->width, peerImage->height, rle,
                                 workspace_.PathOf("peer-written.tga"));
            }
            return f;
        }
        f.hostBytes = image.Bytes();
        EnsureRoom(image.Bytes());
        const std::string path = workspace_.PathOf("written.tga");
        // Written once before any timing. Its size tells how much room the in-memory table needs,
        // and its bytes are what the write(2) baselines put on disk, so they move exactly as much
        // as the plug-in does.
        const std::vector<uint8_t> written = PluginFile(image, info, sampleMode, packets);
        BenchFile memory({}, written.size());
        f.file = meter_.Measure(Label(name, "plug-in file"), [&] {
            return Write(Source{path.c_str(), false}, info, sampleMode, image.pixels.data(), packets,
                         linesPerCall);
        });
        f.memory = meter_.Measure(Label(name, "plug-in memory"), [&] {
            return Write(Source{&memory, true}, info, sampleMode, image.pixels.data(), packets, linesPerCall);
        });
        if (memory.bytes != written) {
            Fail(name + ": the file and memory callbacks received different files");
        }
        if (peerImage != nullptr) {
            std::vector<uint8_t> out;
            // Reserved outside the timing, so stb does not pay for growth of `out` as long as its
            // file stays below twice the size of the plug-in's.
            out.reserve(2 * written.size());
            f.stbMemory = meter_.Measure(Label(name, "stb"), [&] { return StbEncode(*peerImage, rle, out); });
            f.stbFile = meter_.Measure(Label(name, "stb file"),
                                       [&] { return StbEncodeToFile(*peerImage, rle, path.c_str()); });
            TakeOtherPeers(f);
        }
        // Copies the host picture itself, so the baseline covers the same bytes the plug-in has to
        // read.
        f.copy = meter_.Measure(Label(name, "memcpy"), [&] {
            CopyBytes(host_.data(), image.pixels.data(), image.Bytes());
            return true;
        });
        f.io = meter_.Measure(Label(name, "write(2)"), [&] { return WriteWholeFile(path.c_str(), written); });
        f.ioRows = meter_.Measure(Label(name, "write(2) by row"),
                                  [&] { return WriteFileByRows(path.c_str(), rows_, written); });
        Report(f);
        return f;
    }

    // Reading last row first against reading forward: the plug-in by file
    // and by memory, in `file` and `memory` of the two figures; in the
    // backward figure's `io`, reading alone `refill` bytes after each of
    // `rows` seeks back, as the plug-in's refill rule does; in its `copy`,
    // finding and reading the last row alone.
    std::pair<Figures, Figures> Backward(const std::string &name, const TgaFile &file, size_t hostBytes,
                                         int32_t rows, size_t refill) {
        // Two figures come back so that the targets can set them against each other; the suffixes
        // keep the labels of their measurements apart.
        Figures forward;
        Figures backward;
        forward.name = name + ", forward";
        backward.name = name + ", last row first";
        // No other peer reads backward, so there is nothing to hand over while listing.
        if (!Selected(name) || listing_) {
            return {forward, backward};
        }
        forward.hostBytes = backward.hostBytes = hostBytes;
        EnsureRoom(hostBytes);
        BenchFile memory(file.bytes);
        const Source onDisk{file.path.c_str(), false};
        const Source inMemory{&memory, true};
        std::vector<uint8_t> expected(hostBytes);
        // Runs once before timing: both directions must put each line in the same place of the
        // buffer, or their times would not be for the same work. host_ can be longer than
        // `expected`, so the comparison covers the length of `expected`.
        if (!ReadForward(inMemory, IFF_SAMPLES_REPLICATED, expected.data(), hostBytes) ||
            !ReadBackward(inMemory, IFF_SAMPLES_REPLICATED, host_.data(), hostBytes) ||
            !std::equal(expected.begin(), expected.end(), host_.begin())) {
            Fail(name + ": reading backward gives other lines than reading forward");
        }
        forward.file = meter_.Measure(Label(forward.name, "plug-in file"), [&] {
            return ReadForward(onDisk, IFF_SAMPLES_REPLICATED, host_.data(), host_.size());
        });
        backward.file = meter_.Measure(Label(backward.name, "plug-in file"), [&] {
            return ReadBackward(onDisk, IFF_SAMPLES_REPLICATED, host_.data(), host_.size());
        });
        forward.memory = meter_.Measure(Label(forward.name, "plug-in memory"), [&] {
            return ReadForward(inMemory, IFF_SAMPLES_REPLICATED, host_.data(), host_.size());
        });
        backward.memory = meter_.Measure(Label(backward.name, "plug-in memory"), [&] {
            return ReadBackward(inMemory, IFF_SAMPLES_REPLICATED, host_.data(), host_.size());
        });
        // `refill` is the file's average number of bytes per row, worked out by the caller, so
        // these reads add up to roughly the whole file.
        backward.io = meter_.Measure(Label(backward.name, "refill reads"), [&] {
            return ReadChunksBackward(file.path.c_str(), rows, refill, fileBuffer_);
        });
        // The first seek finds the last row by walking every row's packets:
        // what that alone costs.
        backward.copy = meter_.Measure(Label(backward.name, "last row alone"), [&] {
            return ReadLastLine(onDisk, IFF_SAMPLES_REPLICATED, host_.data(), host_.size());
        });
        // Listing has already returned above, so here only counting keeps the line from being
        // printed. The ratios are plain divisions by the forward time: 1.30 means that reading
        // backward took 30 percent longer.
        if (!Quiet()) {
            std::printf("%-40s %7.1f %8.0f %8.0f %8.2f %8.0f %8.0f %8.2f %9.2f %9.2f\n", name.c_str(),
                        static_cast<double>(hostBytes) / 1e6, MegabytesPerSecond(hostBytes, forward.file),
                        MegabytesPerSecond(hostBytes, backward.file), backward.file / forward.file,
                        MegabytesPerSecond(hostBytes, forward.memory),
                        MegabytesPerSecond(hostBytes, backward.memory), backward.memory / forward.memory,
                        backward.io / forward.file, backward.copy / forward.file);
        }
        return {forward, backward};
    }

    // The number goes into the labels and nowhere else.
    void SetPixels(uint64_t pixels) { pixels_ = pixels; }
    // To be called before the paths of a section. Decoding and encoding both have a "raw 24
    // photo", and the section in front is what tells their labels and peer results apart.
    void SetSection(const char *section) { section_ = section; }
    [[nodiscard]] bool Counting() const { return meter_.Counting(); }

private:
    // A plain, case-sensitive substring test on the path's name. "rle 24" picks the photo, the
    // flat picture and the variants with stb's packets; the section is not part of the name, so
    // "encode" matches no path.
    [[nodiscard]] bool Selected(const std::string &name) const {
        return only_.empty() || name.find(only_) != std::string::npos;
    }

    // Callgrind dumps are named path|column|pixels, for the script that
    // divides their instruction counts.
    std::string Label(const std::string &row, const char *column) const {
        // For example "decode raw 24 photo|plug-in file|16777216" at the default size.
        return section_ + " " + row + "|" + column + "|" + std::to_string(pixels_);
    }

    // f.name must be set already and be the name used while listing, as the key is built from it.
    void TakeOtherPeers(Figures &f) const {
        f.pillowFile = peers_.Seconds(PeerKey(f.name), "Pillow", "file");
        f.pillowMemory = peers_.Seconds(PeerKey(f.name), "Pillow", "memory");
        f.magickFile = peers_.Seconds(PeerKey(f.name), "ImageMagick", "file");
    }

    // Decoding and encoding share the names of their paths.
    [[nodiscard]] std::string PeerKey(const std::string &name) const { return section_ + " " + name; }

    // The host pixels as a file, for the peers that run elsewhere; written
    // once for each image.
    std::string PixelFile(const HostImage &image) {
        // The key is the picture's address, not its contents. A picture passed here must therefore
        // live as long as this object; a temporary's address could be used again and return the
        // file of another picture.
        const auto known = pixelFiles_.find(&image);
        if (known != pixelFiles_.end()) {
            return known->second;
        }
        // The number of files known so far makes the name unique: pixels-0.raw, pixels-1.raw and
        // so on.
        const std::string name = "pixels-" + std::to_string(pixelFiles_.size()) + ".raw";
        const std::string path = workspace_.Save(name, image.pixels).path;
        pixelFiles_[&image] = path;
        return path;
    }

    // Flushed after each row, as output into a pipe or file would otherwise stay in the buffer
    // until much later in a long run.
    void Report(const Figures &f) const {
        if (!Quiet()) {
            PrintRow(f);
            std::fflush(stdout);
        }
    }

    // Buffers touched once before any measurement, so that no path pays
    // for first use of its memory.
    void EnsureRoom(size_t bytes) {
        // The two buffers grow together, so a memcpy of `bytes` fits both. assign writes every
        // byte, which makes the system supply real pages for the source as well as for the target.
        if (host_.size() < bytes) {
            host_.assign(bytes, 1);
            source_.assign(bytes, 2);
        }
    }

    Meter meter_;
    Workspace &workspace_;
    OtherPeers &peers_;
    std::string only_;
    int32_t rows_;
    bool listing_ = false;
    std::map<const HostImage *, std::string> pixelFiles_;
    uint64_t pixels_ = 0;
    std::string section_;
    std::vector<uint8_t> host_;
    std::vector<uint8_t> source_;
    std::vector<uint8_t> fileBuffer_;
};

// One target: the worst of its ratios against the bound.
void Target(const char *what, const std::vector<std::pair<std::string, double>> &ratios, double bound,
            bool atLeast) {
    // Stays empty when no ratio counts, which is the sign to print "-" instead of a verdict.
    std::string worstName;
    // A start that any real ratio beats: 1e30 when the smallest is sought, 0 when the largest is,
    // as only ratios above 0 get that far.
    double worst = atLeast ? 1e30 : 0;
    for (const auto &[name, ratio] : ratios) {
        // Paths left out by --only have no figures.
        if (!std::isfinite(ratio) || ratio <= 0) {
            continue;
        }
        if (atLeast ? ratio < worst : ratio > worst) {
            worst = ratio;
            worstName = name;
        }
    }
    if (worstName.empty()) {
        std::printf("%-4s %s\n", "-", what);
        return;
    }
    // The worst ratio alone decides: with 3.1, 1.8 and 2.4 against "at least 2.0", the worst is
    // 1.8 and the line starts with NOT.
    const bool met = atLeast ? worst >= bound : worst <= bound;
    std::printf("%-4s %-62s worst %.2f (%s; %s %.2f)\n", met ? "met" : "NOT", what, worst, worstName.c_str(),
                atLeast ? "needs >=" : "needs <=", bound);
}

// Takes the first "model name" line; adding 2 skips the colon and the space after it. Where the
// file cannot be opened or has no such line, the loop ends and the default text stays.
std::string MachineLine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::string model = "unknown processor";
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors online";
}

// Prepares everything first: pictures, files, and a check that both readers agree on them. Then
// `measure` goes through all paths, once for listing and once for timing, or just once when
// counting. The pictures and files are constant from then on, so both passes see the same input.
int Run(const Options &options) {
    // Large blocks stay in the heap once freed, so stb's output buffer is
    // as warm on every repetition as the plug-in's host buffer.
    mallopt(M_MMAP_MAX, 0);
    // Both settings are needed: the first keeps large blocks from being mapped and unmapped one by
    // one, this one keeps the heap from shrinking while less than 1 GiB at its top is free. They
    // stand before the pictures so that those allocations follow the same rules.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    // Declared before `bench`, which keeps references to the workspace and the peers; locals are
    // destroyed in reverse order, so both outlive it.
    Workspace workspace(options.directory);
    OtherPeers peers;
    Bench bench(options, workspace, peers);
    const int32_t size = options.size;
    const size_t pixels = static_cast<size_t>(size) * size;
    bench.SetPixels(pixels);

    // The pictures have to stay alive and in place until the end of Run, because PixelFile
    // recognises them by address.
    const HostImage photo = PhotoRgb(size, size);
    const HostImage flat = FlatRgb(size, size);
    const HostImage grey = Grey(photo);
    const HostImage noisyGrey = NoisyGrey(photo);
    const HostImage photoAlpha = WithAlpha(photo, false);
    const HostImage flatAlpha = WithAlpha(flat, true);
    const HostImage greyAlpha = GreyWithAlpha(photoAlpha);
    const HostImage words = Words555(photo);
    const HostImage fives = Fives(photo);

    const auto rgb = [](const HostImage &image, int32_t bits, bool rle) {
        return Description(image, IFF_COLOR_RGB, bits, rle);
    };
    const IFFImageInfo greyRaw = Description(grey, IFF_COLOR_GRAY, 8, false);
    const IFFImageInfo greyRle = Description(grey, IFF_COLOR_GRAY, 8, true);

    const TgaFile grey8 = workspace.Save("grey8.tga", PluginFile(grey, greyRaw, IFF_SAMPLES_RAW));
    const TgaFile grey8Rle = workspace.Save("grey8-rle.tga", PluginFile(grey, greyRle, IFF_SAMPLES_RAW));
    const TgaFile noisy8Rle =
        workspace.Save("noisy8-rle.tga", PluginFile(noisyGrey, greyRle, IFF_SAMPLES_RAW));
    // `words` holds two bytes a pixel, already packed, which is what the raw sample mode takes at
    // five bits a sample.
    const TgaFile photo16 =
        workspace.Save("photo16.tga", PluginFile(words, rgb(words, 5, false), IFF_SAMPLES_RAW));
    const TgaFile photo16Rle =
        workspace.Save("photo16-rle.tga", PluginFile(words, rgb(words, 5, true), IFF_SAMPLES_RAW));
    const TgaFile photo24 =
        workspace.Save("photo24.tga", PluginFile(photo, rgb(photo, 8, false), IFF_SAMPLES_RAW));
    const TgaFile flat24 =
        workspace.Save("flat24.tga", PluginFile(flat, rgb(flat, 8, false), IFF_SAMPLES_RAW));
    const TgaFile photo24Rle =
        workspace.Save("photo24-rle.tga", PluginFile(photo, rgb(photo, 8, true), IFF_SAMPLES_RAW));
    const TgaFile flat24Rle =
        workspace.Save("flat24-rle.tga", PluginFile(flat, rgb(flat, 8, true), IFF_SAMPLES_RAW));
    // The same two pictures with the packets stb chooses, so decoding can be compared on packets
    // the plug-in did not lay out itself.
    const TgaFile photo24PeerRle = workspace.Save("photo24-stb-rle.tga", PeerFile(photo, true));
    const TgaFile flat24PeerRle = workspace.Save("flat24-stb-rle.tga", PeerFile(flat, true));
    const TgaFile photo32 = workspace.Save("photo32.tga", PeerFile(photoAlpha, false));
    const TgaFile flat32 = workspace.Save("flat32.tga", PeerFile(flatAlpha, false));
    const TgaFile photo32Rle = workspace.Save("photo32-rle.tga", PeerFile(photoAlpha, true));
    const TgaFile flat32Rle = workspace.Save("flat32-rle.tga", PeerFile(flatAlpha, true));
    // The three bottom-up files reuse finished run-length files and clear the direction bit, so
    // their packets equal those of the top-down ones. The picture appears upside down, which does
    // not matter to Backward: it compares two readings of the same file.
    const TgaFile photo24Up = workspace.Save("photo24-rle-up.tga", WithDescriptor(photo24Rle.bytes, false));
    const TgaFile flat24Up = workspace.Save("flat24-rle-up.tga", WithDescriptor(flat24Rle.bytes, false));
    const TgaFile photo24PeerUp =
        workspace.Save("photo24-stb-rle-up.tga", WithDescriptor(photo24PeerRle.bytes, false));
    // Pointers, so that the list does not copy the files. The 16-bit files are not in it: the
    // check reads in the replicated mode, which gives three bytes a pixel, while `words` holds
    // two.
    for (const auto &[file, image] :
         std::vector<std::pair<const TgaFile *, const HostImage *>>{{&grey8, &grey},
                                                                    {&grey8Rle, &grey},
                                                                    {&noisy8Rle, &noisyGrey},
                                                                    {&photo24, &photo},
                                                                    {&flat24Rle, &flat},
                                                                    {&photo24Rle, &photo},
                                                                    {&photo24PeerRle, &photo},
                                                                    {&photo32Rle, &photoAlpha},
                                                                    {&flat32, &flatAlpha}}) {
        CheckSamePixels(*file, *image);
    }

    // Each ImageMagick run starts a process, so the default of 9 repetitions is cut to 3; a
    // request for 2 stays 2.
    const int magickRounds = std::min(options.repetitions, 3);
    // Built to be called more than once: its lists are local and start empty each time. While
    // listing or counting it goes through every path but returns before the targets.
    const auto measure = [&]() -> int {
        if (!bench.Quiet()) {
            std::printf("tgaiff benchmark: %d x %d images, median of %d runs after one warm-up\n", size, size,
                        options.repetitions);
            std::printf("machine: %s\n", MachineLine().c_str());
            std::printf(
                "times in ms; peers: stb_image / stb_image_write in this process, Pillow in python3 (from "
                "files\n"
                "and from memory), ImageMagick's convert as one process a run (from files, start-up "
                "included,\n"
                "median of %d runs); x = the fastest peer's time / tgaiff's, by file against peers working\n"
                "from files, in memory against peers in memory; io whole = read(2) or write(2) of the whole\n"
                "file in one call, by row = one call for each row's share; file/io = tgaiff's time by file\n"
                "over those.\n",
                magickRounds);
            for (const std::string &note : peers.Notes()) {
                std::printf("peers: %s\n", note.c_str());
            }
            PrintHeader("decoding", "read(2)");
        }
        bench.SetSection("decode");
        const size_t bytes3 = 3 * pixels;
        const size_t bytes4 = 4 * pixels;
        std::vector<Figures> raw24;
        std::vector<Figures> rle;
        std::vector<Figures> sixteen;
        // Kept under its own name because it is the reference for the paths with several lines a
        // call, for the 16-bit conversions and for two single-path targets.
        const Figures raw24Photo =
            bench.Decode("raw 24 photo", photo24, IFF_SAMPLES_REPLICATED, bytes3, true);
        raw24.push_back(raw24Photo);
        raw24.push_back(bench.Decode("raw 24 flat", flat24, IFF_SAMPLES_REPLICATED, bytes3, true));
        raw24.push_back(bench.Decode("raw 32 photo", photo32, IFF_SAMPLES_REPLICATED, bytes4, true));
        raw24.push_back(bench.Decode("raw 32 flat", flat32, IFF_SAMPLES_REPLICATED, bytes4, true));
        const Figures raw8 = bench.Decode("raw 8 grey", grey8, IFF_SAMPLES_REPLICATED, pixels, true);
        // The same files with kLinesPerCall lines an IFFGetLine, against the
        // paths above.
        std::vector<std::pair<Figures, Figures>> severalDecode;
        severalDecode.push_back(
            {raw24Photo, bench.Decode(SeveralLines("raw 24 photo"), photo24, IFF_SAMPLES_REPLICATED, bytes3,
                                      false, kLinesPerCall)});
        // raw24[2] is "raw 32 photo", the third path added above. A path inserted before it would
        // pair these figures with the wrong reference.
        severalDecode.push_back(
            {raw24[2], bench.Decode(SeveralLines("raw 32 photo"), photo32, IFF_SAMPLES_REPLICATED, bytes4,
                                    false, kLinesPerCall)});
        severalDecode.push_back({raw8, bench.Decode(SeveralLines("raw 8 grey"), grey8, IFF_SAMPLES_REPLICATED,
                                                    pixels, false, kLinesPerCall)});
        // Indexed by the sample mode, so the order must follow the mode numbers from 0 to 4.
        const char *modeNames[] = {"0 raw", "1 unscaled", "2 shifted", "3 replicated", "4 scaled"};
        for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
            // Mode 0 leaves the 16-bit words packed at two bytes a pixel, the others spread them
            // to three. The peers are timed for mode 3 alone. The modes are added in order, so
            // sixteen[mode] is that mode's figure, which the scaled-mode target relies on.
            sixteen.push_back(bench.Decode(std::string("raw 16 photo, mode ") + modeNames[mode], photo16,
                                           mode, mode == 0 ? 2 * pixels : bytes3, mode == 3));
        }
        const Figures rle24Photo =
            bench.Decode("rle 24 photo", photo24Rle, IFF_SAMPLES_REPLICATED, bytes3, true);
        rle.push_back(rle24Photo);
        rle.push_back(bench.Decode("rle 24 flat", flat24Rle, IFF_SAMPLES_REPLICATED, bytes3, true));
        rle.push_back(bench.Decode("rle 24 photo, stb's packets", photo24PeerRle, IFF_SAMPLES_REPLICATED,
                                   bytes3, true));
        rle.push_back(
            bench.Decode("rle 24 flat, stb's packets", flat24PeerRle, IFF_SAMPLES_REPLICATED, bytes3, true));
        rle.push_back(bench.Decode("rle 32 photo", photo32Rle, IFF_SAMPLES_REPLICATED, bytes4, true));
        rle.push_back(bench.Decode("rle 32 flat", flat32Rle, IFF_SAMPLES_REPLICATED, bytes4, true));
        // This path and the next must remain the last two in `rle`: the grey target picks them
        // from the end of the list.
        rle.push_back(bench.Decode("rle 8 grey", grey8Rle, IFF_SAMPLES_REPLICATED, pixels, true));
        rle.push_back(bench.Decode("rle 8 noisy grey", noisy8Rle, IFF_SAMPLES_REPLICATED, pixels, true));
        std::vector<Figures> sixteenRle;
        for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
            sixteenRle.push_back(bench.Decode(std::string("rle 16 photo, mode ") + modeNames[mode],
                                              photo16Rle, mode, mode == 0 ? 2 * pixels : bytes3, mode == 3));
        }

        if (!bench.Quiet()) {
            PrintHeader("encoding", "write(2)");
        }
        bench.SetSection("encode");
        std::vector<Figures> encodeRaw;
        std::vector<Figures> encodeRle;
        for (bool compressed : {false, true}) {
            // Each list gets photo, flat and grey in this order, and later code takes them as
            // elements 0, 1 and 2.
            std::vector<Figures> &row = compressed ? encodeRle : encodeRaw;
            const std::string kind = compressed ? "rle " : "raw ";
            row.push_back(bench.Encode(kind + "24 photo", photo, rgb(photo, 8, compressed),
                                       IFF_SAMPLES_REPLICATED, &photo));
            row.push_back(bench.Encode(kind + "24 flat", flat, rgb(flat, 8, compressed),
                                       IFF_SAMPLES_REPLICATED, &flat));
            row.push_back(bench.Encode(kind + "8 grey", grey,
                                       Description(grey, IFF_COLOR_GRAY, 8, compressed),
                                       IFF_SAMPLES_REPLICATED, &grey));
        }
        std::vector<std::pair<Figures, Figures>> severalEncode;
        // No peer takes rows in groups, so `peerImage` is null; the pairs are compared with the
        // plug-in's own one-line paths.
        severalEncode.push_back(
            {encodeRaw[0], bench.Encode(SeveralLines("raw 24 photo"), photo, rgb(photo, 8, false),
                                        IFF_SAMPLES_REPLICATED, nullptr, -1, kLinesPerCall)});
        severalEncode.push_back(
            {encodeRaw[2],
             bench.Encode(SeveralLines("raw 8 grey"), grey, Description(grey, IFF_COLOR_GRAY, 8, false),
                          IFF_SAMPLES_REPLICATED, nullptr, -1, kLinesPerCall)});
        // RGBA, and the compact packets a host asks for.
        std::vector<Figures> encodeRgba;
        for (bool compressed : {false, true}) {
            const std::string kind = compressed ? "rle " : "raw ";
            encodeRgba.push_back(bench.Encode(kind + "32 photo", photoAlpha,
                                              Description(photoAlpha, IFF_COLOR_RGBA, 8, compressed),
                                              IFF_SAMPLES_REPLICATED, &photoAlpha));
        }
        // The order counts here too: elements 2 and 3 are the two grey paths used by the grey
        // target.
        std::vector<Figures> encodeCompact;
        encodeCompact.push_back(bench.Encode("rle 24 photo, compact", photo, rgb(photo, 8, true),
                                             IFF_SAMPLES_REPLICATED, &photo, IFF_PACKETS_COMPACT));
        encodeCompact.push_back(bench.Encode("rle 24 flat, compact", flat, rgb(flat, 8, true),
                                             IFF_SAMPLES_REPLICATED, &flat, IFF_PACKETS_COMPACT));
        encodeCompact.push_back(bench.Encode("rle 8 grey, compact", grey,
                                             Description(grey, IFF_COLOR_GRAY, 8, true),
                                             IFF_SAMPLES_REPLICATED, &grey, IFF_PACKETS_COMPACT));
        encodeCompact.push_back(bench.Encode("rle 8 noisy grey, compact", noisyGrey,
                                             Description(noisyGrey, IFF_COLOR_GRAY, 8, true),
                                             IFF_SAMPLES_REPLICATED, &noisyGrey, IFF_PACKETS_COMPACT));
        encodeCompact.push_back(bench.Encode("rle 32 photo, compact", photoAlpha,
                                             Description(photoAlpha, IFF_COLOR_RGBA, 8, true),
                                             IFF_SAMPLES_REPLICATED, &photoAlpha, IFF_PACKETS_COMPACT));
        // Grey with alpha, two bytes a pixel, each packet rule.
        std::vector<Figures> encodeGreyAlpha;
        // Here -1 stands for the uncompressed path, so three names come out: "raw 16 grey and
        // alpha", "rle 16 grey and alpha" and the latter with ", compact". The raw one comes first
        // and is taken as element 0 by the raw encode target.
        for (int32_t packets : {-1, IFF_PACKETS_STANDARD, IFF_PACKETS_COMPACT}) {
            const bool compressed = packets >= 0;
            const std::string name = std::string(compressed ? "rle " : "raw ") + "16 grey and alpha" +
                                     (packets == IFF_PACKETS_COMPACT ? ", compact" : "");
            encodeGreyAlpha.push_back(
                bench.Encode(name, greyAlpha, Description(greyAlpha, IFF_COLOR_GRAYALPHA, 8, compressed),
                             IFF_SAMPLES_REPLICATED, nullptr, compressed ? packets : -1));
        }
        std::vector<Figures> sixteenEncode;
        // Holds all raw modes first and all run-length modes after them, so run-length mode m sits
        // at index 5 + m.
        for (bool compressed : {false, true}) {
            const std::string kind = compressed ? "rle " : "raw ";
            for (int32_t mode = IFF_SAMPLES_RAW; mode <= IFF_SAMPLES_SCALED; ++mode) {
                // Each mode gets the host layout it expects: packed words for 0, one byte with a
                // five-bit value for 1, and full eight-bit samples for the rest.
                const HostImage &host = mode == 0 ? words : (mode == 1 ? fives : photo);
                sixteenEncode.push_back(bench.Encode(kind + "16 photo, mode " + modeNames[mode], host,
                                                     rgb(host, 5, compressed), mode, nullptr));
            }
        }

        if (!bench.Quiet()) {
            std::printf(
                "\nreading a bottom-up run-length image from its last row to its first, one IFFSeek and one "
                "IFFGetLine a row\n(refills: lseek(2) and read(2) alone of one row's share of the file after "
                "each seek back,\nas the refill after a seek asks for the row's bytes; last row: opening, "
                "seeking to the last row\nand reading it alone, by file)\n");
            std::printf("%-40s %7s %8s %8s %8s %8s %8s %8s %9s %9s\n", "path", "host MB", "file fwd",
                        "file bwd", "bwd/fwd", "mem fwd", "mem bwd", "bwd/fwd", "refills", "last row");
            std::printf("%-40s %7s %8s %8s %8s %8s %8s %8s %9s %9s\n", "", "", "MB/s", "MB/s", "time", "MB/s",
                        "MB/s", "time", "/file fwd", "/file fwd");
        }
        bench.SetSection("backward");
        std::vector<std::pair<Figures, Figures>> backward;
        // Average bytes of packets per row, without the 18-byte header: a file of 4,194,322 bytes
        // with 4096 rows gives 1024. The division drops any remainder.
        const auto rowShare = [size](const TgaFile &file) { return (file.bytes.size() - 18) / size; };
        backward.push_back(
            bench.Backward("rle 24 photo, bottom-up", photo24Up, bytes3, size, rowShare(photo24Up)));
        backward.push_back(
            bench.Backward("rle 24 flat, bottom-up", flat24Up, bytes3, size, rowShare(flat24Up)));
        backward.push_back(bench.Backward("rle 24 photo, stb's packets, bottom-up", photo24PeerUp, bytes3,
                                          size, rowShare(photo24PeerUp)));
        // Nothing was timed while listing and no medians exist while counting, so there is nothing
        // to hold against the targets.
        if (bench.Quiet()) {
            return 0;
        }

        std::printf("\ntargets (ratios of this run; file callbacks and in-memory table alike)\n");
        // One list serves all targets and the lambdas below append to it, so it is cleared after
        // each Target; otherwise the next would also judge the old ratios.
        std::vector<std::pair<std::string, double>> ratios;
        // Against the fastest peer by file and in memory, or against one peer.
        const auto addPeerRatios = [&ratios](const std::vector<Figures> &list) {
            for (const Figures &f : list) {
                const PeerTime file = FastestPeer(f, true);
                const PeerTime memory = FastestPeer(f, false);
                // Without a timed peer the ratio is 0 and Target leaves the entry out. The peer's
                // name becomes part of the label, so the worst line shows whom it was measured
                // against.
                ratios.push_back({f.name + ", file, " + file.name, Ratio(file.seconds, f.file)});
                ratios.push_back({f.name + ", memory, " + memory.name, Ratio(memory.seconds, f.memory)});
            }
        };
        const auto addPillowRatios = [&ratios](const std::vector<Figures> &list) {
            for (const Figures &f : list) {
                ratios.push_back({f.name + ", file", Ratio(f.pillowFile, f.file)});
                ratios.push_back({f.name + ", memory", Ratio(f.pillowMemory, f.memory)});
            }
        };
        const auto addStbRatios = [&ratios](const std::vector<Figures> &list) {
            for (const Figures &f : list) {
                ratios.push_back({f.name + ", file", Ratio(f.stbFile, f.file)});
                ratios.push_back({f.name + ", memory", Ratio(f.stbMemory, f.memory)});
            }
        };
        addPeerRatios(raw24);
        Target("raw decode at 24 and 32 bits: x fastest peer", ratios, 2.0, true);
        ratios.clear();
        // Fetching the file and moving the pixels once is the least a decoder has to do. A path at
        // 12 ms against 5 ms of read(2) and 4 ms of memcpy gives 12 / 9 = 1.33, within the bound
        // of 1.5.
        for (const Figures &f : raw24) {
            ratios.push_back({f.name + ", file", Ratio(f.file, f.io + f.copy)});
        }
        Target("raw decode at 24 and 32 bits: time / (read(2) + memcpy)", ratios, 1.5, false);
        ratios.clear();
        for (const Figures *f : {&raw24Photo, &raw8}) {
            ratios.push_back({f->name + ", file", Ratio(f->pillowFile, f->file)});
        }
        Target("raw 8 grey, 24 photo, one line a call: x Pillow by file", ratios, 1.5, true);
        ratios.clear();
        for (const Figures *f : {&raw24Photo, &raw8}) {
            ratios.push_back({f->name + ", file", Ratio(f->file, f->io)});
        }
        Target("raw 8 grey, 24 photo, one line a call: time / read(2) whole", ratios, 1.3, false);
        ratios.clear();
        addPeerRatios(rle);
        Target("run-length decode: x fastest peer", ratios, 2.0, true);
        ratios.clear();
        addPeerRatios({rle[rle.size() - 2], rle.back(), encodeCompact[2], encodeCompact[3]});
        Target("run-length grey decode, compact grey encode: x fastest peer", ratios, 2.0, true);
        ratios.clear();
        addStbRatios(encodeRle);
        Target("run-length encode: x stb_image_write", ratios, 2.0, true);
        ratios.clear();
        addStbRatios(encodeRaw);
        Target("raw encode: x stb_image_write", ratios, 2.0, true);
        ratios.clear();
        // The photo has a target of its own with a lower bound; elements 1 and 2, flat and grey,
        // follow in the next one.
        addPillowRatios({encodeRle[0]});
        Target("run-length encode, standard packets, photo: x Pillow", ratios, 1.5, true);
        ratios.clear();
        addPillowRatios({encodeRle[1], encodeRle[2]});
        Target("run-length encode, standard packets, flat and grey: x Pillow", ratios, 2.0, true);
        ratios.clear();
        addPillowRatios(encodeCompact);
        Target("run-length encode, compact packets: x Pillow", ratios, 2.0, true);
        ratios.clear();
        // These paths hand the plug-in one row a call, so writing one row a call is the baseline
        // that matches.
        for (const Figures &f : encodeRaw) {
            ratios.push_back({f.name + ", file", Ratio(f.file, f.ioRows)});
        }
        ratios.push_back({encodeRgba[0].name + ", file", Ratio(encodeRgba[0].file, encodeRgba[0].ioRows)});
        ratios.push_back(
            {encodeGreyAlpha[0].name + ", file", Ratio(encodeGreyAlpha[0].file, encodeGreyAlpha[0].ioRows)});
        Target("raw encode by file: time / write(2) one row a call", ratios, 1.3, false);
        ratios.clear();
        // Compares host bytes per second and not times, as the modes differ in bytes a pixel. In
        // the same time, mode 0 moves 33,554,432 bytes against 50,331,648 at 24 bits, a ratio of
        // 0.67. Paths left out give NaN or infinity, which Target skips.
        const auto throughputRatio = [](const Figures &f, const Figures &reference) {
            return MegabytesPerSecond(f.hostBytes, f.file) /
                   MegabytesPerSecond(reference.hostBytes, reference.file);
        };
        // The conversions alone differ between the raw paths; run-length files
        // of 16 and 24 bits hold different packets, so those are shown apart.
        for (const Figures &f : sixteen) {
            ratios.push_back({f.name + " / raw 24 photo", throughputRatio(f, raw24Photo)});
        }
        // The number of sample modes, 5, and at the same time the index where the run-length half
        // of `sixteenEncode` begins.
        const size_t modes = sixteen.size();
        for (size_t i = 0; i < modes; ++i) {
            ratios.push_back({sixteenEncode[i].name + " / " + encodeRaw[0].name,
                              throughputRatio(sixteenEncode[i], encodeRaw[0])});
        }
        Target("16-bit conversions, raw paths, every mode: MB/s / 24-bit path's", ratios, 0.5, true);
        ratios.clear();
        for (const Figures &f : sixteenRle) {
            ratios.push_back({f.name + " / rle 24 photo", throughputRatio(f, rle24Photo)});
        }
        for (size_t i = modes; i < sixteenEncode.size(); ++i) {
            ratios.push_back({sixteenEncode[i].name + " / " + encodeRle[0].name,
                              throughputRatio(sixteenEncode[i], encodeRle[0])});
        }
        Target("(run-length paths, whose packets differ: MB/s / 24-bit path's)", ratios, 0.5, true);
        ratios.clear();
        // The scaled mode against the replicated one on the same paths.
        const std::vector<Figures> *sixteenLists[] = {&sixteen, &sixteenRle};
        for (const std::vector<Figures> *list : sixteenLists) {
            ratios.push_back({(*list)[IFF_SAMPLES_SCALED].name,
                              throughputRatio((*list)[IFF_SAMPLES_SCALED], (*list)[IFF_SAMPLES_REPLICATED])});
        }
        // The first round takes the raw half of the list, the second the run-length half; adding
        // the mode then finds its figure within that half.
        for (size_t first : {size_t{0}, modes}) {
            ratios.push_back({sixteenEncode[first + IFF_SAMPLES_SCALED].name,
                              throughputRatio(sixteenEncode[first + IFF_SAMPLES_SCALED],
                                              sixteenEncode[first + IFF_SAMPLES_REPLICATED])});
        }
        Target("16-bit scaled mode: MB/s / replicated mode's, same path", ratios, 0.9, true);
        ratios.clear();
        for (const auto &[forward, back] : backward) {
            // Plain divisions: for a path left out both times are 0, the result is NaN and Target
            // passes over it.
            ratios.push_back({back.name + ", file", back.file / forward.file});
            ratios.push_back({back.name + ", memory", back.memory / forward.memory});
        }
        Target("last row first: time / time of reading forward", ratios, 1.5, false);

        // No target: what a host gains by passing several lines a call.
        std::printf("\n%u lines a call against one line a call, by file (time ratios of this run)\n",
                    kLinesPerCall);
        std::printf("%-40s %9s %9s %9s %9s %9s %9s\n", "path", "1 line", "several", "several", "1 line",
                    "several", "several");
        std::printf("%-40s %9s %9s %9s %9s %9s %9s\n", "", "ms", "ms", "/1 line", "/io rows", "/io rows",
                    "/io whole");
        for (const auto *list : {&severalDecode, &severalEncode}) {
            for (const auto &[one, several] : *list) {
                // Skips pairs whose several-line path was not measured. With --only ", 64 lines"
                // the reverse happens: `one` has no times, its milliseconds print as "-" and its
                // ratios as 0.00.
                if (several.file <= 0) {
                    continue;
                }
                // Both lists use the same path names, so the address of the list decides whether
                // "decode" or "encode" goes in front.
                std::printf(
                    "%-40s %9s %9s %9.2f %9.2f %9.2f %9.2f\n",
                    (std::string(list == &severalDecode ? "decode " : "encode ") + several.name).c_str(),
                    Milliseconds(one.file).c_str(), Milliseconds(several.file).c_str(),
                    Ratio(several.file, one.file), Ratio(one.file, one.ioRows),
                    Ratio(several.file, several.ioRows), Ratio(several.file, several.io));
            }
        }
        return 0;
    };
    // When counting, this whole step is skipped, so the counted run makes a single pass and starts
    // no other programs.
    if (!options.callgrind) {
        // The other peers run first, on every file the paths name, so that
        // each row prints whole.
        bench.SetListing(true);
        (void)measure();
        // Has to be switched off before the last call of `measure`, or that pass would again just
        // list the files.
        bench.SetListing(false);
        // The environment variable picks the Python that runs the peers' script, for a system
        // whose Pillow is installed elsewhere.
        const char *python = std::getenv("TGAIFF_BENCH_PYTHON");
        (void)peers.Measure(python != nullptr ? python : "/usr/bin/python3", TGAIFF_BENCH_PEERS_SCRIPT,
                            workspace.PathOf("peers.jobs"), options.repetitions, magickRounds);
    }
    // `measure` returns 0 on each of its ways out, so whether targets were met is told by the
    // printed lines and not by the exit status.
    return measure();
}

}  // namespace

}  // namespace tgaiff::bench

int main(int argc, char **argv) {
    // Parse returns only options that passed its checks; with others it ends the process before
    // Run starts.
    return tgaiff::bench::Run(tgaiff::bench::Parse(argc, argv));
}
