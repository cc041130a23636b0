/*
 * Opens in-memory images and reads their lines for the tests, with checks on what the plugin
 * writes. ReadAllLines joins the other helpers: it opens, sets the sample mode, asks for the
 * resulting line size and then fetches one row at a time.
 */
#include "read_support.h"

#include <algorithm>

namespace tgaiff::test {

Lines GetLines(int32_t handle, uint32_t count, int32_t lineBytes) {
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(lineBytes);
    std::vector<uint8_t> buffer(size + kGuardBytes, kPoison);
    Lines lines;
    lines.status = IFFGetLine(handle, count, buffer.data());
    // A changed byte behind the requested lines shows that the call wrote too far.
    lines.guardIntact = std::all_of(buffer.begin() + static_cast<ptrdiff_t>(size), buffer.end(),
                                    [](uint8_t byte) { return byte == kPoison; });
    buffer.resize(size);
    lines.bytes = std::move(buffer);
    return lines;
}

int32_t LineBytesOf(int32_t handle) {
    int16_t reported = 0;
    if (IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reported) != IFF_OK) {
        return -1;
    }
    // Sizes above 32767 arrive negative in the 16-bit result; the cast turns -25536 back into
    // 40000.
    return static_cast<uint16_t>(reported);
}

int32_t OpenForReading(MemoryFile &file, IFFImageInfo *info) {
    IFFImageInfo ignored{};
    int32_t handle = OpenMemory(file, IFF_OPEN_READ, info != nullptr ? info : &ignored);
    // Every failure status becomes 0.
    return handle > 0 ? handle : 0;
}

std::vector<std::vector<uint8_t>> ReadAllLines(const std::vector<uint8_t> &bytes, int32_t sampleMode) {
    MemoryFile file(bytes);
    IFFImageInfo info{};
    int32_t handle = OpenForReading(file, &info);
    if (handle == 0) {
        return {};
    }
    std::vector<std::vector<uint8_t>> rows;
    if (IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr) == IFF_OK) {
        const int32_t lineBytes = LineBytesOf(handle);
        for (int32_t row = 0; row < info.height; ++row) {
            Lines line = GetLines(handle, 1, lineBytes);
            if (line.status != IFF_OK || !line.guardIntact) {
                // Rows already read are dropped, so callers get a whole image or nothing.
                rows.clear();
                break;
            }
            rows.push_back(std::move(line.bytes));
        }
    }
    (void)IFFClose(handle);
    return rows;
}

}  // namespace tgaiff::test
