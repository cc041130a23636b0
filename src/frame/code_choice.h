// The one place that decides between portable and vector code. Each
// conversion and codec offers its vector form, or none, and its portable
// form; the level chosen for the CPU at open picks between them.
#pragma once

#include "platform/cpu_features.h"

namespace tgaiff {

template <typename Code>
[[nodiscard]] constexpr Code ChooseCode(SimdLevel level, Code vector, Code portable) {
    return level >= SimdLevel::kSsse3 && vector != nullptr ? vector : portable;
}

// The same with an AVX2 form as well, or none.
template <typename Code>
[[nodiscard]] constexpr Code ChooseCode(SimdLevel level, Code avx2, Code ssse3, Code portable) {
    return level >= SimdLevel::kAvx2 && avx2 != nullptr ? avx2 : ChooseCode(level, ssse3, portable);
}

}  // namespace tgaiff
