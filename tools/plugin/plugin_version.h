// The version of a plug-in library, from the library file itself.
#pragma once

#include <string>

namespace tgaiff::tool {

// "0.1.0", or empty when the file does not say: on Windows its version
// resource, elsewhere the name the library's links end in
// (libtgaiff.so.0 -> libtgaiff.so.0.1.0).
[[nodiscard]] std::string PluginVersion(const std::string &path);

}  // namespace tgaiff::tool
