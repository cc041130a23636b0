// What the processor offers the row conversions beyond its baseline.
#pragma once

#include <cstdint>

// x86 vector code is compiled for its own instruction set function by
// function, so the library itself keeps the baseline and runs anywhere.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TGAIFF_X86_SIMD 1
#else
#define TGAIFF_X86_SIMD 0
#endif

namespace tgaiff {

// The fastest conversion code a processor runs; every level runs the code
// of the levels below it too, and the portable code runs everywhere. Only
// the run-length encoder's comparisons and the decoder's packets of 1-byte
// pixels have AVX2 code; at that level the row conversions run their SSSE3
// code, as they already run about as fast as read(2) and memcpy of the same
// bytes.
enum class SimdLevel : uint8_t { kPortable, kSsse3, kAvx2 };

// The level of the processor this runs on.
[[nodiscard]] SimdLevel PlatformSimdLevel();

}  // namespace tgaiff
