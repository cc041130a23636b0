/*
 * Turns a broken expectation into a message on stderr and an abort, which ends the fuzzing run at
 * the offending input. The allocation check compares against a count kept in this file, so
 * NoteSettledAllocations has to run before the first RequireAllocationsSettled.
 */
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

#include "counting_heap.h"
#include "fuzz_file.h"

namespace tgaiff::fuzz {

namespace {

int64_t settledAllocations = 0;

}  // namespace

void Require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void RequireStatus(int32_t status, std::initializer_list<int32_t> allowed, const char *entryPoint) {
    for (int32_t expected : allowed) {
        if (status == expected) {
            return;
        }
    }
    std::fprintf(stderr, "%s returned %d, not a status it documents\n", entryPoint, status);
    std::abort();
}

// A failure arrives negated and is flipped before the lookup, so a bad result of -99 is reported
// as 99.
void RequireOpenResult(int32_t result) {
    if (result > 0) {
        return;
    }
    RequireStatus(-result,
                  {IFF_ERR_PARAM, IFF_ERR_UNSUPPORTED, IFF_ERR_NOMEM, IFF_ERR_FORMAT, IFF_ERR_OPEN,
                   IFF_ERR_READ, IFF_ERR_WRITE, IFF_ERR_SEEK},
                  "IFFOpen");
}

int32_t HostLineBytes(const IFFImageInfo &info, int32_t sampleMode) {
    int32_t pixelBytes = 1;
    if (info.colorType == IFF_COLOR_RGBA) {
        pixelBytes = 4;
    } else if (info.colorType == IFF_COLOR_GRAYALPHA) {
        pixelBytes = 2;
    } else if (info.colorType == IFF_COLOR_RGB) {
        // Five-bit RGB in raw mode stays packed: 130 pixels take 260 bytes, against 390 as
        // separate samples.
        pixelBytes = info.bitsPerSample == 5 && sampleMode == IFF_SAMPLES_RAW ? 2 : 3;
    }
    return info.width * pixelBytes;
}

void NoteSettledAllocations() {
    // One uncompressed grey pixel.
    FuzzFile file({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 0x80});
    IFFImageInfo info{};
    const int32_t handle = OpenMemory(file, IFF_OPEN_READ, &info);
    Require(handle > 0 && IFFClose(handle) == IFF_OK, "a one-pixel image opens and closes");
    // Counted after a full open and close, so memory kept from first use belongs to the baseline.
    settledAllocations = PlatformOutstandingAllocations();
}

void RequireAllocationsSettled() {
    // Equality also catches a count below the baseline.
    Require(PlatformOutstandingAllocations() == settledAllocations, "allocations left after every close");
}

}  // namespace tgaiff::fuzz
