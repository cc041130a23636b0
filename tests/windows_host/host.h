/* Shared between the two halves of the host program. They are compiled with
 * different default conventions, so everything that crosses between them
 * names its convention. */
#ifndef TGAIFF_HOST_H
#define TGAIFF_HOST_H

#include "tgaiff.h"

typedef __typeof__(&IFFOpen) OpenEntry;
typedef __typeof__(&IFFClose) CloseEntry;
typedef __typeof__(&IFFControl) ControlEntry;
typedef __typeof__(&IFFGetLine) GetLineEntry;
typedef __typeof__(&IFFPutLine) PutLineEntry;
typedef __typeof__(&IFFSeek) SeekEntry;

/* The plug-in's entry points as the host resolved them. */
typedef struct Plugin {
    OpenEntry open;
    CloseEntry close;
    ControlEntry control;
    GetLineEntry getLine;
    PutLineEntry putLine;
    SeekEntry seek;
} Plugin;

/* Counts one check; reports "how: what" when it failed. */
void __cdecl Check(int good, const char *how, const char *what);

/* The sample: a 3 x 2 true-colour image stored top row first, with a 5-byte
 * ID field. */
enum { kSampleBytes = 18 + 5 + 3 * 2 * 3 };
void __cdecl BuildSample(unsigned char *file);

/* Opens the sample at `path` through the default file callbacks, checks what
 * the plug-in reports and closes it. */
void __cdecl ReadSampleByName(const Plugin *plugin, const char *path);

/* The same through the host's own in-memory file callbacks. */
void __cdecl ReadSampleThroughHostCallbacks(const Plugin *plugin);

/* Writes a run-length RGB image and colour-mapped ones, one with an ID
 * field, bottom row first and a short map, at `path` through the default
 * file callbacks and reads each back. */
void __cdecl WriteAndReadBack(const Plugin *plugin, const char *path);

#endif
