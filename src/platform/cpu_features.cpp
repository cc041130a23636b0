#include "platform/cpu_features.h"

namespace tgaiff {

SimdLevel PlatformSimdLevel() {
#if TGAIFF_X86_SIMD
    // The compiler's run-time library has read the processor's features
    // before any code of the library runs; AVX2 counts only where the
    // system saves the wide registers.
    if (__builtin_cpu_supports("avx2")) {
        return SimdLevel::kAvx2;
    }
    if (__builtin_cpu_supports("ssse3")) {
        return SimdLevel::kSsse3;
    }
#endif
    return SimdLevel::kPortable;
}

}  // namespace tgaiff
