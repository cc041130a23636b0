// The row conversions of reading in SSSE3 vector code.
#pragma once

#include "frame/handle.h"
#include "platform/cpu_features.h"

namespace tgaiff {

#if TGAIFF_X86_SIMD
// The vector conversion for the handle's layout, for processors with SSSE3;
// nullptr where the portable code is a plain copy already, or the layout has
// no host form.
[[nodiscard]] RowConversion X86RowConversion(const IFFHandle &handle);
#else
// Other processors have no vector conversion.
[[nodiscard]] inline RowConversion X86RowConversion(const IFFHandle & /*handle*/) {
    return nullptr;
}
#endif

}  // namespace tgaiff
