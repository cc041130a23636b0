// The file callbacks a handle uses when the host supplies none.
#pragma once

#include "tgaiff.h"

namespace tgaiff {

// The operating system's file calls behind the IFFFileProcs64 contract: its
// seek reaches every offset the system's files can have.
[[nodiscard]] IFFFileProcs64 DefaultFileProcs();

}  // namespace tgaiff
