// The plug-in's paths as a host drives them, through the six entry points:
// a whole image read or written one line a call, or `linesPerCall` lines. `name` is a file name, or
// with `procs` an in-memory file whose table the plug-in calls instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tgaiff.h"

namespace tgaiff::bench {

struct Source {
    const void *name;
    bool procs;
};

// Reads every line in file order into `host`, lines lineBytes apart,
// `linesPerCall` lines an IFFGetLine (the last call the rest).
[[nodiscard]] bool ReadForward(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes,
                               uint32_t linesPerCall = 1);

// Reads from the last stored row to the first, one IFFSeek and one
// IFFGetLine a row, each line where forward reading puts it.
[[nodiscard]] bool ReadBackward(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes);

// Opens, seeks to the last stored row and reads that line alone.
[[nodiscard]] bool ReadLastLine(Source source, int32_t sampleMode, uint8_t *host, size_t hostBytes);

// Writes `height` lines of `host`, `linesPerCall` lines an IFFPutLine (the
// last call the rest); a run-length image in the packets of `packets`
// (IFF_PACKETS_*) unless it is negative.
[[nodiscard]] bool Write(Source source, IFFImageInfo info, int32_t sampleMode, const uint8_t *host,
                         int32_t packets = -1, uint32_t linesPerCall = 1);

}  // namespace tgaiff::bench
