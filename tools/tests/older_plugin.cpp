// A plug-in as those made before the requests for a file's own fields
// (control codes above IFFCTL_PACKETS): every call goes on to the plug-in
// under test, but those requests are refused as unknown codes, as such a
// plug-in refuses them.
#include <dlfcn.h>

#include <cstdlib>

#include "tgaiff.h"

namespace {

// The plug-in's real functions, kept as pointers because this library exports the same names
// itself. The order of the fields must match the braces in Target, which fill them by position.
struct EntryPoints {
    decltype(&IFFOpen) open;
    decltype(&IFFClose) close;
    decltype(&IFFGetLine) getLine;
    decltype(&IFFPutLine) putLine;
    decltype(&IFFSeek) seek;
    decltype(&IFFControl) control;
};

// Looks up one function and casts it to the type the caller names. A missing name aborts, so no
// null pointer reaches EntryPoints.
template <typename Entry>
Entry Find(void *library, const char *name) {
    void *entry = dlsym(library, name);
    if (entry == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Entry>(entry);
}

// Loads the library on the first call and keeps it for the life of the process. The static's
// initialisation runs once even when threads arrive together.
const EntryPoints &Target() {
    static const EntryPoints target = [] {
        // RTLD_NOW brings unresolved functions to light here, not in the middle of a call.
        // RTLD_LOCAL keeps the library's names from serving libraries loaded later.
        void *library = dlopen(TGAIFF_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::abort();
        }
        return EntryPoints{Find<decltype(&IFFOpen)>(library, "IFFOpen"),
                           Find<decltype(&IFFClose)>(library, "IFFClose"),
                           Find<decltype(&IFFGetLine)>(library, "IFFGetLine"),
                           Find<decltype(&IFFPutLine)>(library, "IFFPutLine"),
                           Find<decltype(&IFFSeek)>(library, "IFFSeek"),
                           Find<decltype(&IFFControl)>(library, "IFFControl")};
    }();
    return target;
}

}  // namespace

extern "C" {

IFF_EXPORT int32_t IFF_CALL IFFOpen(const void *name, int32_t mode, IFFImageInfo *info) {
    return Target().open(name, mode, info);
}

IFF_EXPORT int32_t IFF_CALL IFFClose(int32_t handle) {
    return Target().close(handle);
}

IFF_EXPORT int32_t IFF_CALL IFFGetLine(int32_t handle, uint32_t count, void *lines) {
    return Target().getLine(handle, count, lines);
}

IFF_EXPORT int32_t IFF_CALL IFFPutLine(int32_t handle, uint32_t count, const void *lines) {
    return Target().putLine(handle, count, lines);
}

IFF_EXPORT int32_t IFF_CALL IFFSeek(int32_t handle, int32_t line) {
    return Target().seek(handle, line);
}

IFF_EXPORT int32_t IFF_CALL IFFControl(int32_t handle, int32_t code, int32_t value, int32_t unused,
                                       void *data) {
    // The query bit is taken off before comparing, so asking for a field's size is refused just
    // like asking for the field. The call passed on below keeps the original code, bit included.
    const auto request = static_cast<uint32_t>(code) & ~static_cast<uint32_t>(IFFCTL_QUERY);
    if (request > IFFCTL_PACKETS) {
        return IFF_ERR_UNSUPPORTED;
    }
    return Target().control(handle, code, value, unused, data);
}

}  // extern "C"
