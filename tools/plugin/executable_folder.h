// Where this program lives, found from the system, never from the current folder.
#pragma once

#include <string>

namespace tgaiff::tool {

// The absolute folder of the running executable; false when the system cannot tell.
[[nodiscard]] bool ExecutableFolder(std::string &folder);

}  // namespace tgaiff::tool
