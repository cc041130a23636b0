/*
 * Loads the plug-in library at run time and fills a Plugin with its entry points. LoadPlugin
 * settles which file to use, either the requested one or the first that exists near the program,
 * and LoadFrom opens it and looks up each function by name. Small per-platform helpers hide the
 * differences between the Windows and POSIX loaders. Failures travel back as text in `error`.
 */
#include "plugin/plugin.h"

#include <vector>

#include "plugin/executable_folder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tgaiff::tool {

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';

[[nodiscard]] void *OpenLibrary(const std::string &path, std::string &error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "Windows error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void *>(library);
}

[[nodiscard]] void *FindSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// The colon counts too, so that a path with a drive such as "C:x.dll" is not given a ".\" in
// front.
[[nodiscard]] bool HasSeparator(const std::string &path) {
    return path.find_first_of("/\\:") != std::string::npos;
}
#else
constexpr char kSeparator = '/';

[[nodiscard]] void *OpenLibrary(const std::string &path, std::string &error) {
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported, rather than
    // at a first call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
    }
    return library;
}

[[nodiscard]] void *FindSymbol(void *library, const char *name) {
    return dlsym(library, name);
}

[[nodiscard]] bool HasSeparator(const std::string &path) {
    return path.find('/') != std::string::npos;
}
#endif

// Entry is deduced from the Plugin field, so the cast takes the signature declared in tgaiff.h;
// the loader itself checks only the name. Names not found are gathered in `missing`, as in
// "IFFSeek, IFFControl".
template <typename Entry>
[[nodiscard]] bool Resolve(void *library, const char *name, Entry &entry, std::string &missing) {
    entry = reinterpret_cast<Entry>(FindSymbol(library, name));
    if (entry == nullptr) {
        missing += missing.empty() ? name : std::string(", ") + name;
    }
    return entry != nullptr;
}

[[nodiscard]] bool LoadFrom(const std::string &path, Plugin &plugin, std::string &error) {
    void *library = OpenLibrary(path, error);
    if (library == nullptr) {
        // `error` holds the loader's own reason at this point, and is wrapped with the path.
        error = "cannot load the plug-in '" + path + "': " + error;
        return false;
    }
    std::string missing;
    bool complete = Resolve(library, "IFFOpen", plugin.open, missing);
    // Resolve stands left of && so that it runs even after an earlier miss; the other way round,
    // the message would name just the first missing function.
    complete = Resolve(library, "IFFClose", plugin.close, missing) && complete;
    complete = Resolve(library, "IFFGetLine", plugin.getLine, missing) && complete;
    complete = Resolve(library, "IFFPutLine", plugin.putLine, missing) && complete;
    complete = Resolve(library, "IFFSeek", plugin.seek, missing) && complete;
    complete = Resolve(library, "IFFControl", plugin.control, missing) && complete;
    // On this path the fields that were found stay set while plugin.path is untouched, so only the
    // return value tells whether the plug-in is usable.
    if (!complete) {
        error = "'" + path + "' is not a tgaiff plug-in: it lacks " + missing;
        return false;
    }
    // The library stays loaded until the program ends, as the entry points are used to the end.
    plugin.path = path;
    return true;
}

[[nodiscard]] bool FileExists(const std::string &path) {
#if defined(_WIN32)
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

}  // namespace

bool LoadPlugin(const std::string &requested, Plugin &plugin, std::string &error) {
    if (!requested.empty()) {
        // A bare name names a file here, as every other file argument does; the
        // system's library search never takes part.
        const std::string path =
            HasSeparator(requested) ? requested : std::string(".") + kSeparator + requested;
        return LoadFrom(path, plugin, error);
    }
    std::string folder;
    if (!ExecutableFolder(folder)) {
        error =
            "cannot find the plug-in: the folder of this program is unknown; name the plug-in with "
            "--plugin PATH or TGAIFF_PLUGIN";
        return false;
    }
    // Beside the program in the build tree, in the library folder once installed.
    const std::vector<std::string> candidates = {
        folder + kSeparator + TGAIFF_PLUGIN_FILE,
        folder + kSeparator + TGAIFF_PLUGIN_INSTALL_FOLDER + kSeparator + TGAIFF_PLUGIN_FILE,
    };
    // The first file that exists decides: if it fails to load, its error is returned and the
    // second place is not tried.
    for (const std::string &candidate : candidates) {
        if (FileExists(candidate)) {
            return LoadFrom(candidate, plugin, error);
        }
    }
    error = "cannot find the plug-in: neither " + candidates[0] + " nor " + candidates[1] +
            " exists; name it with --plugin PATH or TGAIFF_PLUGIN";
    return false;
}

}  // namespace tgaiff::tool
