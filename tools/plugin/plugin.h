// The plug-in, loaded at run time: the six entry points and nothing else.
#pragma once

#include <string>

#include "tgaiff.h"

namespace tgaiff::tool {

struct Plugin {
    decltype(&IFFOpen) open = nullptr;
    decltype(&IFFClose) close = nullptr;
    decltype(&IFFGetLine) getLine = nullptr;
    decltype(&IFFPutLine) putLine = nullptr;
    decltype(&IFFSeek) seek = nullptr;
    decltype(&IFFControl) control = nullptr;
    std::string path;  // the library the entry points come from
};

// Loads the plug-in: `requested` when it is not empty (the user's --plugin or
// TGAIFF_PLUGIN), else the library installed beside this program. On failure
// `error` says what was tried and why it failed.
[[nodiscard]] bool LoadPlugin(const std::string &requested, Plugin &plugin, std::string &error);

}  // namespace tgaiff::tool
