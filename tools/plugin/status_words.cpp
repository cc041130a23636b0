/*
 * Turns a plug-in status into a phrase for messages by searching a fixed table from the top.
 */
#include "plugin/status_words.h"

#include "tgaiff.h"

namespace tgaiff::tool {

namespace {

struct StatusEntry {
    int32_t status;
    const char *words;
};

// A status added to the interface needs a row here, or it is reported as undefined. Order does not
// matter while each status appears once.
constexpr StatusEntry kStatusWords[] = {
    {IFF_OK, "success"},
    {IFF_ERR_PARAM, "invalid handle, description or request for this image"},
    {IFF_ERR_UNSUPPORTED, "request not supported"},
    {IFF_ERR_NOSEEK, "seeking refused for this handle"},
    {IFF_ERR_NOMEM, "memory not available"},
    {IFF_ERR_DATA, "compressed data inconsistent"},
    {IFF_ERR_FORMAT, "file header not acceptable"},
    {IFF_ERR_OPEN, "opening the file failed"},
    {IFF_ERR_CLOSE, "closing the file failed"},
    {IFF_ERR_READ, "read failed or returned fewer bytes than asked"},
    {IFF_ERR_WRITE, "write failed or wrote fewer bytes than asked"},
    {IFF_ERR_SEEK, "seek failed"},
};

}  // namespace

// The result is a string literal on either path, so it is not null, stays valid and must not be
// freed.
const char *StatusWords(int32_t status) {
    for (const StatusEntry &entry : kStatusWords) {
        if (entry.status == status) {
            return entry.words;
        }
    }
    return "a status the plug-in interface does not define";
}

}  // namespace tgaiff::tool
