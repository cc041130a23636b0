// Fuzz target: a random sequence of calls of all six entry points, as a
// careless host makes them: handles live, closed and made up, reading and
// writing handles mixed up, odd modes, codes and counts, callbacks and
// allocations that fail. It checks only that each call returns a status its
// entry point documents, and that once every handle is closed nothing stays
// allocated and no file stays open.
//
// The input is a list of operations of four bytes each: an operation code
// and three argument bytes (see Operation); missing bytes read as 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "counting_heap.h"
#include "fuzz_checks.h"
#include "fuzz_file.h"
#include "tga_builder.h"
#include "tgaiff.h"

using namespace tgaiff::fuzz;
using tgaiff::test::BuildTga;
using tgaiff::test::RawPackets;
using tgaiff::test::TgaSpec;

namespace {

using Bytes = std::vector<uint8_t>;

enum class Operation : uint8_t {
    Open,       // file, mode, description
    OpenBadly,  // file, which fault of the arguments
    Close,      // handle
    GetLine,    // handle, count, buffer or none
    PutLine,    // handle, count, buffer or none
    Seek,       // handle, line
    Control,    // handle, code, value
    FailCall,   // file, countdown
    FailAlloc,  // countdown
    LoadFile,   // file, length in 4-byte units: the file's new bytes follow
    kCount,
};

constexpr size_t kFiles = 4;
constexpr uint32_t kMostLines = 4;
// The host buffer holds kMostLines of the widest line any handle can have,
// 65535 pixels of 4 bytes, and the largest colour map a header can declare,
// 65535 entries of up to 32 bytes, so no handle value, even one made up
// that turns out to name a live image, can make a call overrun it.
constexpr size_t kHostBytes = std::max<size_t>(kMostLines * 65535 * 4, 65535 * 32);

struct Cursor {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    [[nodiscard]] bool AtEnd() const { return at >= size; }
};

// An image of one repeated pixel value, run-length images as raw packets.
Bytes Filled(uint8_t type, uint8_t depth, uint16_t width, uint16_t height, uint8_t value) {
    TgaSpec spec;
    spec.imageType = type;
    spec.pixelDepth = depth;
    spec.width = width;
    spec.height = height;
    spec.descriptor = type == 10 ? 0x30 : 0;
    if (type == 9) {
        spec.colorMapType = 1;
        spec.mapLength = 4;
        spec.mapEntryBits = 24;
    }
    const int pixelBytes = depth / 8;
    const Bytes pixels(static_cast<size_t>(width) * height * pixelBytes, value);
    spec.pixels = type >= 9 ? RawPackets(pixels, pixelBytes) : pixels;
    return BuildTga(spec);
}

// Three small images to read before the input loads its own files.
std::array<Bytes, kFiles> StartingFiles() {
    return {Filled(2, 24, 5, 3, 0x42), Filled(9, 8, 7, 4, 2), Filled(10, 16, 130, 2, 0x17), Bytes{}};
}

// Obtained once: clearing a megabyte for every input would cost more than the calls.
Bytes &HostBuffer() {
    static Bytes host(kHostBytes);
    return host;
}

struct Session {
    std::array<FuzzFile, kFiles> files;
    std::vector<int32_t> handles;  // every value IFFOpen returned, live or closed
    Bytes &host = HostBuffer();

    Session() {
        const auto starting = StartingFiles();
        for (size_t i = 0; i < kFiles; ++i) {
            files[i].bytes = starting[i];
        }
    }

    // A handle value: mostly one IFFOpen returned, sometimes one made up or
    // a neighbour of one returned.
    int32_t PickHandle(uint8_t choice) const {
        if (!handles.empty() && choice < 200) {
            return handles[choice % handles.size()];
        }
        // Unsigned, so that neighbours of values near the top wrap round.
        const uint32_t near = handles.empty() ? 0 : static_cast<uint32_t>(handles.back());
        switch (choice % 4) {
            case 0:
                return 0;
            case 1:
                return static_cast<int32_t>(0u - near);
            case 2:
                return static_cast<int32_t>(near + (choice % 3) + (1u << 16));
            default:
                return static_cast<int32_t>(near + 1);
        }
    }
};

IFFImageInfo DescriptionOf(uint8_t shape, uint8_t size) {
    static constexpr int32_t kColorTypes[] = {1, 2, 3, 5, 0, 4, 6, -1};
    static constexpr int32_t kBits[] = {8, 8, 5, 7};
    static constexpr int32_t kCompressions[] = {0, 2, 1, 3, 9, -1};
    static constexpr int32_t kSides[] = {1, 2, 7, 129, 300, 65535, 0, 65536};
    IFFImageInfo info{};
    info.reserved = shape;
    info.colorType = kColorTypes[shape % 8];
    info.bitsPerSample = kBits[(shape >> 3) % 4];
    info.compression = kCompressions[(shape >> 5) % 6];
    info.width = kSides[size % 8];
    info.height = kSides[(size >> 3) % 6];
    return info;
}

void Open(Session &session, uint8_t file, uint8_t mode, uint8_t shape, Cursor &cursor) {
    static constexpr int32_t kModes[] = {IFF_OPEN_READ, IFF_OPEN_WRITE, 2, 3, 4, 0x7F, 0x8000, 0x4001};
    IFFImageInfo info = DescriptionOf(shape, cursor.Byte());
    const int32_t result = OpenMemory(session.files[file % kFiles], kModes[mode % 8], &info);
    RequireOpenResult(result);
    if (result > 0) {
        session.handles.push_back(result);
    }
}

// IFFOpen with a missing description, name or callback.
void OpenBadly(Session &session, uint8_t file, uint8_t fault) {
    FuzzFile &target = session.files[file % kFiles];
    IFFImageInfo info{};
    int32_t result = 0;
    switch (fault % 3) {
        case 0:
            result = OpenMemory(target, IFF_OPEN_READ, nullptr);
            break;
        case 1:
            result = IFFOpen(nullptr, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
            break;
        default: {
            IFFFileProcs procs = target.procs;
            procs.seek = nullptr;
            result = IFFOpen(&procs, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
            break;
        }
    }
    // Obtaining the record comes before the name and the table are looked at.
    RequireStatus(result, {-IFF_ERR_PARAM, -IFF_ERR_NOMEM},
                  "IFFOpen without a description, name or callback");
}

void Control(Session &session, int32_t handle, uint8_t code, uint8_t value) {
    static constexpr int32_t kCodes[] = {IFFCTL_STATUS,
                                         IFFCTL_LINEBYTES,
                                         IFFCTL_PALETTE,
                                         IFFCTL_SAMPLEMODE,
                                         IFFCTL_PALETTE | IFFCTL_QUERY,
                                         IFFCTL_SAMPLEMODE | IFFCTL_QUERY,
                                         4,
                                         -1,
                                         IFFCTL_HEADER,
                                         IFFCTL_IMAGEID,
                                         IFFCTL_BOTTOMUP,
                                         IFFCTL_MAPLENGTH,
                                         IFFCTL_MAPDATA,
                                         IFFCTL_EXTENSION,
                                         IFFCTL_IMAGEID,
                                         IFFCTL_MAPLENGTH};
    const size_t which = code % 16;
    // Bit 6 asks the file's own fields (codes 5 and up) for their query forms.
    const int32_t query = which >= 8 && (code & 0x40) != 0 ? IFFCTL_QUERY : 0;
    const int32_t wide = (value & 0x80) != 0 ? 0x10000 | value : value - 2;
    void *data = (code & 0x80) != 0 ? nullptr : session.host.data();
    const int32_t status = IFFControl(handle, kCodes[which] | query, wide, 0, data);
    RequireStatus(status,
                  {IFF_OK, IFF_ERR_PARAM, IFF_ERR_UNSUPPORTED, IFF_ERR_READ, IFF_ERR_WRITE, IFF_ERR_SEEK},
                  "IFFControl");
}

void LoadFile(Session &session, uint8_t file, uint8_t length, Cursor &cursor) {
    FuzzFile &target = session.files[file % kFiles];
    // An open file keeps its bytes: a host does not swap a file under a handle.
    if (target.IsOpen()) {
        return;
    }
    target.bytes.clear();
    for (size_t i = 0; i < size_t{length} * 4 && !cursor.AtEnd(); ++i) {
        target.bytes.push_back(cursor.Byte());
    }
}

void Run(Session &session, Cursor &cursor) {
    while (!cursor.AtEnd()) {
        const auto operation =
            static_cast<Operation>(cursor.Byte() % static_cast<uint8_t>(Operation::kCount));
        const uint8_t a = cursor.Byte();
        const uint8_t b = cursor.Byte();
        const uint8_t c = cursor.Byte();
        const int32_t handle = session.PickHandle(a);
        const uint32_t count = b % (kMostLines + 1);
        void *lines = (c & 1) != 0 ? nullptr : session.host.data();
        switch (operation) {
            case Operation::Open:
                Open(session, a, b, c, cursor);
                break;
            case Operation::OpenBadly:
                OpenBadly(session, a, b);
                break;
            case Operation::Close:
                RequireStatus(IFFClose(handle), {IFF_OK, IFF_ERR_PARAM, IFF_ERR_CLOSE}, "IFFClose");
                break;
            case Operation::GetLine:
                RequireStatus(IFFGetLine(handle, count, lines), {IFF_OK, IFF_ERR_PARAM, IFF_ERR_READ},
                              "IFFGetLine");
                break;
            case Operation::PutLine:
                RequireStatus(IFFPutLine(handle, count, lines), {IFF_OK, IFF_ERR_PARAM, IFF_ERR_WRITE},
                              "IFFPutLine");
                break;
            case Operation::Seek: {
                static constexpr int32_t kLines[] = {0, 1, 2, 3, -1, 65535, INT32_MAX, 200};
                const auto line =
                    static_cast<int32_t>(std::min<int64_t>(int64_t{kLines[b % 8]} + (c >> 1), INT32_MAX));
                RequireStatus(IFFSeek(handle, line), {IFF_OK, IFF_ERR_PARAM, IFF_ERR_NOSEEK, IFF_ERR_SEEK},
                              "IFFSeek");
                break;
            }
            case Operation::Control:
                Control(session, handle, b, c);
                break;
            case Operation::FailCall:
                session.files[a % kFiles].failCountdown = 1 + b % 8;
                break;
            case Operation::FailAlloc:
                tgaiff::PlatformFailAllocation(1 + a % 4);
                break;
            case Operation::LoadFile:
                LoadFile(session, a, b, cursor);
                break;
            case Operation::kCount:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    NoteSettledAllocations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        Session session;
        Cursor cursor{data, size};
        Run(session, cursor);
        tgaiff::PlatformFailAllocation(0);
        for (FuzzFile &file : session.files) {
            file.failCountdown = 0;
        }
        // Closing a value twice, or one already closed, is refused and harmless.
        for (int32_t handle : session.handles) {
            RequireStatus(IFFClose(handle), {IFF_OK, IFF_ERR_PARAM}, "IFFClose");
        }
        for (const FuzzFile &file : session.files) {
            Require(!file.IsOpen(), "no file stays open once every handle is closed");
        }
    }
    RequireAllocationsSettled();
    return 0;
}
