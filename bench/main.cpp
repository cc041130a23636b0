// The benchmark: decodes and encodes its images through the plug-in, by the
// default file callbacks on files in the page cache and by an in-memory
// callback table, next to memcpy, read(2) and write(2) of the same bytes and
// stb_image / stb_image_write on the same images, and prints per path the
// median of the repetitions in MB/s of host pixel bytes with the ratios of
// this one run. The machine may be shared and noisy: the ratios count.
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "baselines.h"
#include "images.h"
#include "memory_file.h"
#include "meter.h"
#include "peer_paths.h"
#include "plugin_paths.h"
#include "tgaiff.h"

namespace tgaiff::bench {

namespace {

struct Options {
    int32_t size = 4096;
    int repetitions = 9;
    bool callgrind = false;
    std::string directory;
    std::string only;  // when set, only the paths whose name holds it
};

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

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
    if (options.size < 16 || options.size > 16384 || options.repetitions < 1) {
        Fail("--size takes 16 to 16384, --repetitions at least 1");
    }
    return options;
}

// The shared in-memory file with nothing recorded, as a host's own table at
// its cheapest; `room` is obtained at once, so writing never grows it.
struct BenchFile : test::MemoryFile {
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

class Workspace {
public:
    explicit Workspace(std::string directory) : directory_(std::move(directory)) {
        if (directory_.empty()) {
            char pattern[] = "/tmp/tgaiff-bench-XXXXXX";
            if (mkdtemp(pattern) == nullptr) {
                Fail("cannot make a temporary folder");
            }
            directory_ = pattern;
            owned_ = true;
        }
    }
    // Files in a folder named by --dir stay, for looking at them later.
    ~Workspace() {
        if (!owned_) {
            return;
        }
        for (const std::string &path : paths_) {
            std::remove(path.c_str());
        }
        rmdir(directory_.c_str());
    }
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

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
constexpr size_t kDescriptorByte = 17;

std::vector<uint8_t> WithDescriptor(std::vector<uint8_t> file, bool topDown) {
    file[kDescriptorByte] =
        static_cast<uint8_t>(topDown ? file[kDescriptorByte] | kTopDown : file[kDescriptorByte] & ~kTopDown);
    return file;
}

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
std::vector<uint8_t> PluginFile(const HostImage &image, IFFImageInfo info, int32_t sampleMode) {
    BenchFile memory;
    if (!Write(Source{&memory, true}, info, sampleMode, image.pixels.data())) {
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

struct Figures {
    std::string name;
    size_t hostBytes = 0;
    double file = 0;       // the plug-in by the default file callbacks
    double memory = 0;     // the plug-in by the in-memory table
    double peer = 0;       // stb, from or into memory
    double peerFile = 0;   // stb into a file (encoding)
    size_t peerBytes = 0;  // host bytes stb produced or consumed
    double copy = 0;       // memcpy of the host bytes
    double io = 0;         // read(2) or write(2) of the file
};

double MegabytesPerSecond(size_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

// Fixed-width table cells; "-" where a path does not exist.
std::string Cell(double value, const char *format, bool present = true) {
    char text[32];
    if (!present || value <= 0) {
        std::snprintf(text, sizeof text, "%s", "-");
    } else {
        std::snprintf(text, sizeof text, format, value);
    }
    return text;
}

// stb against the plug-in by file: stb's own file output where it has one
// (encoding), its decode from memory otherwise.
double PeerFileSeconds(const Figures &f) {
    return f.peerFile > 0 ? f.peerFile : f.peer;
}

void PrintRow(const Figures &f) {
    const bool peer = f.peer > 0;
    std::printf("%-34s %7.1f %8s %8s %8s %8s %7s %7s %8s %8s %9s\n", f.name.c_str(),
                static_cast<double>(f.hostBytes) / 1e6,
                Cell(MegabytesPerSecond(f.hostBytes, f.file), "%.0f").c_str(),
                Cell(MegabytesPerSecond(f.hostBytes, f.memory), "%.0f").c_str(),
                Cell(MegabytesPerSecond(f.peerBytes, f.peerFile), "%.0f", f.peerFile > 0).c_str(),
                Cell(MegabytesPerSecond(f.peerBytes, f.peer), "%.0f", peer).c_str(),
                Cell(PeerFileSeconds(f) / f.file, "%.2f", peer).c_str(),
                Cell(f.peer / f.memory, "%.2f", peer).c_str(),
                Cell(MegabytesPerSecond(f.hostBytes, f.copy), "%.0f").c_str(),
                Cell(MegabytesPerSecond(f.hostBytes, f.io), "%.0f").c_str(),
                Cell(f.file / (f.io + f.copy), "%.2f").c_str());
}

void PrintHeader(const char *title, const char *ioName) {
    std::printf("\n%s\n", title);
    std::printf("%-34s %7s %8s %8s %8s %8s %7s %7s %8s %8s %9s\n", "path", "host MB", "file", "memory",
                "stb file", "stb mem", "x stb", "x stb", "memcpy", ioName, "file time");
    std::printf("%-34s %7s %8s %8s %8s %8s %7s %7s %8s %8s %9s\n", "", "", "MB/s", "MB/s", "MB/s", "MB/s",
                "(file)", "(mem)", "MB/s", "MB/s", "/(io+cp)");
}

class Bench {
public:
    Bench(const Options &options, Workspace &workspace)
        : meter_(options.callgrind, options.repetitions), workspace_(workspace), only_(options.only) {}

    Figures Decode(const std::string &name, const TgaFile &file, int32_t sampleMode, size_t hostBytes,
                   bool peer) {
        Figures f;
        f.name = name;
        if (!Selected(name)) {
            return f;
        }
        f.hostBytes = hostBytes;
        EnsureRoom(hostBytes);
        BenchFile memory(file.bytes);
        f.file = meter_.Measure(Label(name, "plug-in file"), [&] {
            return ReadForward(Source{file.path.c_str(), false}, sampleMode, host_.data(), host_.size());
        });
        f.memory = meter_.Measure(Label(name, "plug-in memory"), [&] {
            return ReadForward(Source{&memory, true}, sampleMode, host_.data(), host_.size());
        });
        if (peer) {
            f.peer = meter_.Measure(Label(name, "stb"),
                                    [&] { return (f.peerBytes = StbDecode(file.bytes)) != 0; });
        }
        f.copy = meter_.Measure(Label(name, "memcpy"), [&] {
            CopyBytes(host_.data(), source_.data(), hostBytes);
            return true;
        });
        fileBuffer_.resize(file.bytes.size());
        f.io = meter_.Measure(Label(name, "read(2)"),
                              [&] { return ReadWholeFile(file.path.c_str(), fileBuffer_); });
        Report(f);
        return f;
    }

    Figures Encode(const std::string &name, const HostImage &image, IFFImageInfo info, int32_t sampleMode,
                   const HostImage *peerImage) {
        Figures f;
        f.name = name;
        if (!Selected(name)) {
            return f;
        }
        f.hostBytes = image.Bytes();
        EnsureRoom(image.Bytes());
        const std::string path = workspace_.PathOf("written.tga");
        const std::vector<uint8_t> written = PluginFile(image, info, sampleMode);
        BenchFile memory({}, written.size());
        f.file = meter_.Measure(Label(name, "plug-in file"), [&] {
            return Write(Source{path.c_str(), false}, info, sampleMode, image.pixels.data());
        });
        f.memory = meter_.Measure(Label(name, "plug-in memory"), [&] {
            return Write(Source{&memory, true}, info, sampleMode, image.pixels.data());
        });
        if (memory.bytes != written) {
            Fail(name + ": the file and memory callbacks received different files");
        }
        if (peerImage != nullptr) {
            std::vector<uint8_t> out;
            out.reserve(2 * written.size());
            f.peerBytes = peerImage->Bytes();
            f.peer = meter_.Measure(Label(name, "stb"), [&] {
                return StbEncode(*peerImage, info.compression == IFF_COMPRESS_RLE, out);
            });
            f.peerFile = meter_.Measure(Label(name, "stb file"), [&] {
                return StbEncodeToFile(*peerImage, info.compression == IFF_COMPRESS_RLE, path.c_str());
            });
        }
        f.copy = meter_.Measure(Label(name, "memcpy"), [&] {
            CopyBytes(host_.data(), image.pixels.data(), image.Bytes());
            return true;
        });
        f.io = meter_.Measure(Label(name, "write(2)"), [&] { return WriteWholeFile(path.c_str(), written); });
        Report(f);
        return f;
    }

    // Reading last row first against reading forward: the plug-in by file
    // and by memory, in `file` and `memory` of the two figures; in the
    // backward figure's `io`, reading alone `refill` bytes after each of
    // `rows` seeks back, as the plug-in's refill rule does.
    std::pair<Figures, Figures> Backward(const std::string &name, const TgaFile &file, size_t hostBytes,
                                         int32_t rows, size_t refill) {
        Figures forward;
        Figures backward;
        forward.name = name + ", forward";
        backward.name = name + ", last row first";
        if (!Selected(name)) {
            return {forward, backward};
        }
        forward.hostBytes = backward.hostBytes = hostBytes;
        EnsureRoom(hostBytes);
        BenchFile memory(file.bytes);
        const Source onDisk{file.path.c_str(), false};
        const Source inMemory{&memory, true};
        std::vector<uint8_t> expected(hostBytes);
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
        backward.io = meter_.Measure(Label(backward.name, "refill reads"), [&] {
            return ReadChunksBackward(file.path.c_str(), rows, refill, fileBuffer_);
        });
        if (!meter_.Counting()) {
            std::printf("%-34s %7.1f %8.0f %8.0f %8.2f %8.0f %8.0f %8.2f %9.2f\n", name.c_str(),
                        static_cast<double>(hostBytes) / 1e6, MegabytesPerSecond(hostBytes, forward.file),
                        MegabytesPerSecond(hostBytes, backward.file), backward.file / forward.file,
                        MegabytesPerSecond(hostBytes, forward.memory),
                        MegabytesPerSecond(hostBytes, backward.memory), backward.memory / forward.memory,
                        backward.io / forward.file);
        }
        return {forward, backward};
    }

    void SetPixels(uint64_t pixels) { pixels_ = pixels; }
    void SetSection(const char *section) { section_ = section; }
    [[nodiscard]] bool Counting() const { return meter_.Counting(); }

private:
    [[nodiscard]] bool Selected(const std::string &name) const {
        return only_.empty() || name.find(only_) != std::string::npos;
    }

    // Callgrind dumps are named path|column|pixels, for the script that
    // divides their instruction counts.
    std::string Label(const std::string &row, const char *column) const {
        return section_ + " " + row + "|" + column + "|" + std::to_string(pixels_);
    }

    void Report(const Figures &f) const {
        if (!meter_.Counting()) {
            PrintRow(f);
            std::fflush(stdout);
        }
    }

    // Buffers touched once before any measurement, so that no path pays
    // for first use of its memory.
    void EnsureRoom(size_t bytes) {
        if (host_.size() < bytes) {
            host_.assign(bytes, 1);
            source_.assign(bytes, 2);
        }
    }

    Meter meter_;
    Workspace &workspace_;
    std::string only_;
    uint64_t pixels_ = 0;
    std::string section_;
    std::vector<uint8_t> host_;
    std::vector<uint8_t> source_;
    std::vector<uint8_t> fileBuffer_;
};

// One target: the worst of its ratios against the bound.
void Target(const char *what, const std::vector<std::pair<std::string, double>> &ratios, double bound,
            bool atLeast) {
    std::string worstName;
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
    const bool met = atLeast ? worst >= bound : worst <= bound;
    std::printf("%-4s %-62s worst %.2f (%s; %s %.2f)\n", met ? "met" : "NOT", what, worst, worstName.c_str(),
                atLeast ? "needs >=" : "needs <=", bound);
}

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

int Run(const Options &options) {
    // Large blocks stay in the heap once freed, so stb's output buffer is
    // as warm on every repetition as the plug-in's host buffer.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    Workspace workspace(options.directory);
    Bench bench(options, workspace);
    const int32_t size = options.size;
    const size_t pixels = static_cast<size_t>(size) * size;
    bench.SetPixels(pixels);

    const HostImage photo = PhotoRgb(size, size);
    const HostImage flat = FlatRgb(size, size);
    const HostImage grey = Grey(photo);
    const HostImage photoAlpha = WithAlpha(photo, false);
    const HostImage flatAlpha = WithAlpha(flat, true);
    const HostImage words = Words555(photo);
    const HostImage fives = Fives(photo);

    const auto rgb = [](const HostImage &image, int32_t bits, bool rle) {
        return Description(image, IFF_COLOR_RGB, bits, rle);
    };
    const IFFImageInfo greyRaw = Description(grey, IFF_COLOR_GRAY, 8, false);
    const IFFImageInfo greyRle = Description(grey, IFF_COLOR_GRAY, 8, true);

    const TgaFile grey8 = workspace.Save("grey8.tga", PluginFile(grey, greyRaw, IFF_SAMPLES_RAW));
    const TgaFile grey8Rle = workspace.Save("grey8-rle.tga", PluginFile(grey, greyRle, IFF_SAMPLES_RAW));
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
    const TgaFile photo24PeerRle = workspace.Save("photo24-stb-rle.tga", PeerFile(photo, true));
    const TgaFile flat24PeerRle = workspace.Save("flat24-stb-rle.tga", PeerFile(flat, true));
    const TgaFile photo32 = workspace.Save("photo32.tga", PeerFile(photoAlpha, false));
    const TgaFile flat32 = workspace.Save("flat32.tga", PeerFile(flatAlpha, false));
    const TgaFile photo32Rle = workspace.Save("photo32-rle.tga", PeerFile(photoAlpha, true));
    const TgaFile flat32Rle = workspace.Save("flat32-rle.tga", PeerFile(flatAlpha, true));
    const TgaFile photo24Up = workspace.Save("photo24-rle-up.tga", WithDescriptor(photo24Rle.bytes, false));
    const TgaFile flat24Up = workspace.Save("flat24-rle-up.tga", WithDescriptor(flat24Rle.bytes, false));
    for (const auto &[file, image] :
         std::vector<std::pair<const TgaFile *, const HostImage *>>{{&grey8, &grey},
                                                                    {&grey8Rle, &grey},
                                                                    {&photo24, &photo},
                                                                    {&flat24Rle, &flat},
                                                                    {&photo24Rle, &photo},
                                                                    {&photo24PeerRle, &photo},
                                                                    {&photo32Rle, &photoAlpha},
                                                                    {&flat32, &flatAlpha}}) {
        CheckSamePixels(*file, *image);
    }

    if (!bench.Counting()) {
        std::printf("tgaiff benchmark: %d x %d images, median of %d runs after one warm-up\n", size, size,
                    options.repetitions);
        std::printf("machine: %s\n", MachineLine().c_str());
        std::printf(
            "MB/s are of host pixel bytes (stb: of the pixel bytes it delivers or takes);\n"
            "x stb = stb's time / the plug-in's: (file) the plug-in by file against stb decoding from\n"
            "memory or encoding into a file, (mem) both in memory; file time/(io+cp) = the plug-in's\n"
            "time by file over read(2) or write(2) of the whole file plus memcpy of the host bytes.\n");
        PrintHeader("decoding", "read(2)");
    }
    bench.SetSection("decode");
    const size_t bytes3 = 3 * pixels;
    const size_t bytes4 = 4 * pixels;
    std::vector<Figures> raw24;
    std::vector<Figures> rle;
    std::vector<Figures> sixteen;
    const Figures raw24Photo = bench.Decode("raw 24 photo", photo24, IFF_SAMPLES_REPLICATED, bytes3, true);
    raw24.push_back(raw24Photo);
    raw24.push_back(bench.Decode("raw 24 flat", flat24, IFF_SAMPLES_REPLICATED, bytes3, true));
    raw24.push_back(bench.Decode("raw 32 photo", photo32, IFF_SAMPLES_REPLICATED, bytes4, true));
    raw24.push_back(bench.Decode("raw 32 flat", flat32, IFF_SAMPLES_REPLICATED, bytes4, true));
    const Figures raw8 = bench.Decode("raw 8 grey", grey8, IFF_SAMPLES_REPLICATED, pixels, true);
    const char *modeNames[] = {"0 raw", "1 unscaled", "2 shifted", "3 replicated"};
    for (int32_t mode = 0; mode <= 3; ++mode) {
        sixteen.push_back(bench.Decode(std::string("raw 16 photo, mode ") + modeNames[mode], photo16, mode,
                                       mode == 0 ? 2 * pixels : bytes3, mode == 3));
    }
    const Figures rle24Photo = bench.Decode("rle 24 photo", photo24Rle, IFF_SAMPLES_REPLICATED, bytes3, true);
    rle.push_back(rle24Photo);
    rle.push_back(bench.Decode("rle 24 flat", flat24Rle, IFF_SAMPLES_REPLICATED, bytes3, true));
    rle.push_back(
        bench.Decode("rle 24 photo, stb's packets", photo24PeerRle, IFF_SAMPLES_REPLICATED, bytes3, true));
    rle.push_back(
        bench.Decode("rle 24 flat, stb's packets", flat24PeerRle, IFF_SAMPLES_REPLICATED, bytes3, true));
    rle.push_back(bench.Decode("rle 32 photo", photo32Rle, IFF_SAMPLES_REPLICATED, bytes4, true));
    rle.push_back(bench.Decode("rle 32 flat", flat32Rle, IFF_SAMPLES_REPLICATED, bytes4, true));
    rle.push_back(bench.Decode("rle 8 grey", grey8Rle, IFF_SAMPLES_REPLICATED, pixels, true));
    std::vector<Figures> sixteenRle;
    for (int32_t mode = 0; mode <= 3; ++mode) {
        sixteenRle.push_back(bench.Decode(std::string("rle 16 photo, mode ") + modeNames[mode], photo16Rle,
                                          mode, mode == 0 ? 2 * pixels : bytes3, mode == 3));
    }

    if (!bench.Counting()) {
        PrintHeader("encoding", "write(2)");
    }
    bench.SetSection("encode");
    std::vector<Figures> encodeRaw;
    std::vector<Figures> encodeRle;
    for (bool compressed : {false, true}) {
        std::vector<Figures> &row = compressed ? encodeRle : encodeRaw;
        const std::string kind = compressed ? "rle " : "raw ";
        row.push_back(bench.Encode(kind + "24 photo", photo, rgb(photo, 8, compressed),
                                   IFF_SAMPLES_REPLICATED, &photo));
        row.push_back(
            bench.Encode(kind + "24 flat", flat, rgb(flat, 8, compressed), IFF_SAMPLES_REPLICATED, &flat));
        row.push_back(bench.Encode(kind + "8 grey", grey, Description(grey, IFF_COLOR_GRAY, 8, compressed),
                                   IFF_SAMPLES_REPLICATED, &grey));
    }
    std::vector<Figures> sixteenEncode;
    for (bool compressed : {false, true}) {
        const std::string kind = compressed ? "rle " : "raw ";
        for (int32_t mode = 0; mode <= 3; ++mode) {
            const HostImage &host = mode == 0 ? words : (mode == 1 ? fives : photo);
            sixteenEncode.push_back(bench.Encode(kind + "16 photo, mode " + modeNames[mode], host,
                                                 rgb(host, 5, compressed), mode, nullptr));
        }
    }

    if (!bench.Counting()) {
        std::printf(
            "\nreading a bottom-up run-length image from its last row to its first, one IFFSeek and one "
            "IFFGetLine a row\n(refills: lseek(2) and read(2) alone of the 4 rows of bytes that the refill "
            "after each seek back asks for)\n");
        std::printf("%-34s %7s %8s %8s %8s %8s %8s %8s %9s\n", "path", "host MB", "file fwd", "file bwd",
                    "bwd/fwd", "mem fwd", "mem bwd", "bwd/fwd", "refills");
        std::printf("%-34s %7s %8s %8s %8s %8s %8s %8s %9s\n", "", "", "MB/s", "MB/s", "time", "MB/s", "MB/s",
                    "time", "/file fwd");
    }
    bench.SetSection("backward");
    std::vector<std::pair<Figures, Figures>> backward;
    const size_t refill = 4 * static_cast<size_t>(size) * 3;
    backward.push_back(bench.Backward("rle 24 photo, bottom-up", photo24Up, bytes3, size, refill));
    backward.push_back(bench.Backward("rle 24 flat, bottom-up", flat24Up, bytes3, size, refill));
    if (bench.Counting()) {
        return 0;
    }

    std::printf("\ntargets (ratios of this run; file callbacks and in-memory table alike)\n");
    std::vector<std::pair<std::string, double>> ratios;
    for (const Figures &f : raw24) {
        ratios.push_back({f.name + ", file", f.peer / f.file});
        ratios.push_back({f.name + ", memory", f.peer / f.memory});
    }
    Target("raw decode at 24 and 32 bits: x stb_image", ratios, 2.0, true);
    ratios.clear();
    for (const Figures &f : raw24) {
        ratios.push_back({f.name + ", file", f.file / (f.io + f.copy)});
    }
    Target("raw decode at 24 and 32 bits: time / (read(2) + memcpy)", ratios, 1.5, false);
    ratios.clear();
    for (const Figures &f : rle) {
        ratios.push_back({f.name + ", file", f.peer / f.file});
        ratios.push_back({f.name + ", memory", f.peer / f.memory});
    }
    Target("run-length decode: x stb_image", ratios, 2.0, true);
    for (const auto &[list, what] : {std::pair{&encodeRle, "run-length encode: x stb_image_write"},
                                     std::pair{&encodeRaw, "raw encode: x stb_image_write"}}) {
        ratios.clear();
        for (const Figures &f : *list) {
            ratios.push_back({f.name + ", file", f.peerFile / f.file});
            ratios.push_back({f.name + ", memory", f.peer / f.memory});
        }
        Target(what, ratios, 2.0, true);
    }
    ratios.clear();
    const auto throughputRatio = [](const Figures &f, const Figures &reference) {
        return MegabytesPerSecond(f.hostBytes, f.file) /
               MegabytesPerSecond(reference.hostBytes, reference.file);
    };
    // The conversions alone differ between the raw paths; run-length files
    // of 16 and 24 bits hold different packets, so those are shown apart.
    for (const Figures &f : sixteen) {
        ratios.push_back({f.name + " / raw 24 photo", throughputRatio(f, raw24Photo)});
    }
    for (size_t i = 0; i < 4; ++i) {
        ratios.push_back({sixteenEncode[i].name + " / " + encodeRaw[0].name,
                          throughputRatio(sixteenEncode[i], encodeRaw[0])});
    }
    Target("16-bit conversions, raw paths, every mode: MB/s / 24-bit path's", ratios, 0.5, true);
    ratios.clear();
    for (const Figures &f : sixteenRle) {
        ratios.push_back({f.name + " / rle 24 photo", throughputRatio(f, rle24Photo)});
    }
    for (size_t i = 4; i < sixteenEncode.size(); ++i) {
        ratios.push_back({sixteenEncode[i].name + " / " + encodeRle[0].name,
                          throughputRatio(sixteenEncode[i], encodeRle[0])});
    }
    Target("(run-length paths, whose packets differ: MB/s / 24-bit path's)", ratios, 0.5, true);
    ratios.clear();
    for (const auto &[forward, back] : backward) {
        ratios.push_back({back.name + ", file", back.file / forward.file});
        ratios.push_back({back.name + ", memory", back.memory / forward.memory});
    }
    Target("last row first: time / time of reading forward", ratios, 2.0, false);
    (void)raw8;
    return 0;
}

}  // namespace

}  // namespace tgaiff::bench

int main(int argc, char **argv) {
    return tgaiff::bench::Run(tgaiff::bench::Parse(argc, argv));
}
