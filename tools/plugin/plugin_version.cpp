/*
 * Reads a library's version from the file without loading it: from the version resource on
 * Windows, elsewhere from the file name that the links lead to. Whatever cannot be read as a
 * version gives an empty string.
 */
#include "plugin/plugin_version.h"

#include <cstdlib>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tgaiff::tool {

#if defined(_WIN32)
std::string PluginVersion(const std::string &path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        return "";
    }
    std::vector<char> data(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    if (GetFileVersionInfoA(path.c_str(), 0, size, data.data()) == 0 ||
        VerQueryValueA(data.data(), "\\", reinterpret_cast<void **>(&fixed), &fixedSize) == 0 ||
        fixed == nullptr || fixedSize < sizeof *fixed) {
        return "";
    }
    // Each 32-bit field packs two numbers, high half first: 0x00010002 and 0x00030004 give
    // "1.2.3", with the fourth number left out.
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS));
}
#else
std::string PluginVersion(const std::string &path) {
    struct Freer {
        void operator()(char *text) const { std::free(text); }
    };
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free, not delete.
    const std::unique_ptr<char, Freer> real(realpath(path.c_str(), nullptr));
    if (!real) {
        return "";
    }
    const std::string file = real.get();
    const std::string mark = ".so.";
    const size_t at = file.rfind(mark);
    // A slash after the mark means that it was found in a folder name, as in
    // "/opt/a.so.1/libx.so", and says nothing about the file.
    if (at == std::string::npos || file.find('/', at) != std::string::npos) {
        return "";
    }
    const std::string version = file.substr(at + mark.size());
    // Only a full major.minor.patch ending says the version; a bare SONAME says the major alone.
    size_t dots = 0;
    for (const char c : version) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return "";
        }
    }
    return dots == 2 ? version : "";
}
#endif

}  // namespace tgaiff::tool
