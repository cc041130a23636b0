// The row conversions of reading in SSSE3 vector code.
#pragma once

#include "frame/handle.h"
#include "platform/cpu_features.h"

#if TGAIFF_X86_SIMD

namespace tgaiff {

// The vector conversion for the handle's layout, for processors with SSSE3;
// nullptr where the portable code is a plain copy already, or the layout has
// no host form.
[[nodiscard]] RowConversion X86RowConversion(const IFFHandle &handle);

}  // namespace tgaiff

#endif
