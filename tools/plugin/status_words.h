// The plug-in's statuses in words: the one table every message uses.
#pragma once

#include <cstdint>

namespace tgaiff::tool {

// What `status` means, for people: "file header not acceptable". Codes the
// interface does not define get a description that says so.
[[nodiscard]] const char *StatusWords(int32_t status);

}  // namespace tgaiff::tool
