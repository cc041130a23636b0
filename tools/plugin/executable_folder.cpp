/*
 * Finds the folder of the running executable by asking the system for the program's full path and
 * cutting off the file name. Both platform versions retry with a larger buffer until the path
 * surely fits.
 */
#include "plugin/executable_folder.h"

#include <climits>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

[[nodiscard]] bool KeepFolder(const std::string &file, std::string &folder) {
    const size_t end = file.find_last_of("/\\");
    if (end == std::string::npos) {
        return false;
    }
    // "/usr/bin/tool" gives "/usr/bin"; for "/tool" the separator is at 0 and is kept, as the
    // folder would otherwise be empty.
    folder = file.substr(0, end == 0 ? 1 : end);
    return true;
}

}  // namespace

#if defined(_WIN32)
bool ExecutableFolder(std::string &folder) {
    std::vector<char> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return false;
        }
        // A cut-off path fills the whole buffer, so only a shorter length proves it complete.
        if (length < name.size()) {
            return KeepFolder(std::string(name.data(), length), folder);
        }
        name.resize(name.size() * 2);
    }
}
#else
bool ExecutableFolder(std::string &folder) {
    // The kernel's link names the executable itself, whatever argv[0] says.
    std::vector<char> name(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
        if (length < 0) {
            return false;
        }
        // readlink cuts silently and adds no terminating zero, so a full buffer means another try
        // and the length is passed on.
        if (static_cast<size_t>(length) < name.size()) {
            return KeepFolder(std::string(name.data(), static_cast<size_t>(length)), folder);
        }
        name.resize(name.size() * 2);
    }
}
#endif

}  // namespace tgaiff::tool
