// The host's file callbacks: the plug-in reaches every file through them, so
// the tool decides how files are opened and learns why a file call failed.
#pragma once

#include <cstdint>

#include "tgaiff.h"

namespace tgaiff::tool {

// What IFFOpen receives as its name with IFF_OPEN_PROCS64, the table whose
// seek reaches files beyond 2 GiB. The plug-in hands the same address to the
// open callback, which finds the rest of the record behind the table: plain
// data, so the table's address is the record's.
struct HostFile {
    IFFFileProcs64 procs;
    const char *path;  // reading: the file the open callback opens; the caller keeps it alive
    int descriptor;    // writing: the file already created for the output, or -1
    bool handedOver;   // writing: the plug-in has taken the descriptor and will close it
};

// A record whose open callback opens `path` for reading only.
[[nodiscard]] HostFile HostFileForReading(const char *path);

// A record whose open callback hands over `descriptor`, an empty file opened
// for reading and writing; the plug-in's close callback closes it, with
// `sync` once the bytes have reached the disk.
[[nodiscard]] HostFile HostFileForWriting(int descriptor, bool sync = true);

// Notes `error` (an errno value) as the last file callback's failure and
// returns -1, the failure result of every callback.
int32_t NoteFileError(int error);

// The errno of the last file callback that failed, 0 when none has since the
// last call; reading it clears it.
[[nodiscard]] int TakeFileError();

}  // namespace tgaiff::tool
