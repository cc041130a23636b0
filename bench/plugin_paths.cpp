/*
 * Runs whole-image reads and writes through a handle, and answers true only when each call, the
 * close included, succeeded. The three readers share one opening step that sets the sample mode,
 * fetches the line size and checks the host buffer before a line is read. Each function closes the
 * handle it opened, on failure too, so none outlives the call.
 */
#include "plugin_paths.h"

#include <algorithm>

namespace tgaiff::bench {

namespace {

int32_t Mode(int32_t mode, Source source) {
    return source.procs ? mode | IFF_OPEN_PROCS : mode;
}

// Opens for reading in `sampleMode`; 0 when anything fails or the image
// would not fit `hostBytes`.
int32_t OpenToRead(Source source, int32_t sampleMode, size_t hostBytes, IFFImageInfo &info,
                   int16_t &lineBytes) {
    // A result of 0 or less is a failure and leaves no handle to close.
    const int32_t handle = IFFOpen(source.name, Mode(IFF_OPEN_READ, source), &info);
    if (handle <= 0) {
        return 0;
    }
    // The line size arrives in a signed 16-bit field, so 40000 bytes reads as -25536; going
    // through uint16_t first restores 40000 before it is widened and multiplied by the height.
    if (IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr) != IFF_OK ||
        IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) != IFF_OK ||
        static_cast<size_t>(static_cast<uint16_t>(lineBytes)) * static_cast<size_t>(info.height) >
            hostBytes) {
        (void)IFFClose(handle);
        return 0;
    }
    return handle;
}

// Lines in the call that starts at `line`.
uint32_t LinesAt(int32_t line, int32_t height, uint32_t linesPerCall) {
    // For 10 lines at 4 a call, the calls starting at 0, 4 and 8 get 4, 4 and 2 lines. `line` must
    // be below `height`, or the unsigned difference wraps.
    return std::min(linesPerCall, static_cast<uint32_t>(height - line));
}

}  // namespace

bool ReadForward(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes, uint32_t linesPerCall) {
    IFFImageInfo info{};
    int16_t lineBytes = 0;
    const int32_t handle = OpenToRead(source, sampleMode, hostBytes, info, lineBytes);
    if (handle == 0) {
        return false;
    }
    const size_t stride = static_cast<uint16_t>(lineBytes);
    bool ok = true;
    // `linesPerCall` must be at least 1, since the loop advances by it.
    for (int32_t line = 0; line < info.height && ok; line += static_cast<int32_t>(linesPerCall)) {
        ok = IFFGetLine(handle, LinesAt(line, info.height, linesPerCall),
                        host + static_cast<size_t>(line) * stride) == IFF_OK;
    }
    // The close stands first in the condition so that it runs even when a line failed.
    return IFFClose(handle) == IFF_OK && ok;
}

bool ReadBackward(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes) {
    IFFImageInfo info{};
    int16_t lineBytes = 0;
    const int32_t handle = OpenToRead(source, sampleMode, hostBytes, info, lineBytes);
    if (handle == 0) {
        return false;
    }
    const size_t stride = static_cast<uint16_t>(lineBytes);
    bool ok = true;
    for (int32_t line = info.height - 1; line >= 0 && ok; --line) {
        // Reading a line moves the position forward, so each row needs its own seek.
        ok = IFFSeek(handle, line) == IFF_OK &&
             IFFGetLine(handle, 1, host + static_cast<size_t>(line) * stride) == IFF_OK;
    }
    return IFFClose(handle) == IFF_OK && ok;
}

bool ReadLastLine(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes) {
    IFFImageInfo info{};
    int16_t lineBytes = 0;
    const int32_t handle = OpenToRead(source, sampleMode, hostBytes, info, lineBytes);
    if (handle == 0) {
        return false;
    }
    // The line lands at the start of `host`, yet `hostBytes` must cover the whole image to pass
    // the opening check.
    const bool ok = IFFSeek(handle, info.height - 1) == IFF_OK && IFFGetLine(handle, 1, host) == IFF_OK;
    return IFFClose(handle) == IFF_OK && ok;
}

bool Write(Source source, IFFImageInfo info, int32_t sampleMode, const uint8_t *host, int32_t packets,
           uint32_t linesPerCall) {
    const int32_t handle = IFFOpen(source.name, Mode(IFF_OPEN_WRITE, source), &info);
    if (handle <= 0) {
        return false;
    }
    int16_t lineBytes = 0;
    // The packet choice is set before the first line goes out. If a step fails, `lineBytes` may
    // still be 0, but `ok` then keeps the loop from running.
    bool ok = IFFControl(handle, IFFCTL_SAMPLEMODE, sampleMode, 0, nullptr) == IFF_OK &&
              IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) == IFF_OK &&
              (packets < 0 || IFFControl(handle, IFFCTL_PACKETS, packets, 0, nullptr) == IFF_OK);
    const size_t stride = static_cast<uint16_t>(lineBytes);
    for (int32_t line = 0; line < info.height && ok; line += static_cast<int32_t>(linesPerCall)) {
        ok = IFFPutLine(handle, LinesAt(line, info.height, linesPerCall),
                        host + static_cast<size_t>(line) * stride) == IFF_OK;
    }
    return IFFClose(handle) == IFF_OK && ok;
}

}  // namespace tgaiff::bench
