// The file callbacks a handle uses when the host supplies none.
#pragma once

#include "tgaiff.h"

namespace tgaiff {

// The operating system's file calls behind the IFFFileProcs contract.
[[nodiscard]] IFFFileProcs DefaultFileProcs();

}  // namespace tgaiff
