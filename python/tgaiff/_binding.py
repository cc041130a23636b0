"""The plug-in's C interface as its public header declares it, and the shared library behind it.

The declarations below are those of tgaiff.h (the calling convention is the C default on every
platform, which cffi uses), so the binding needs no compiler: cffi reads them and calls the library
directly. cffi lets the interpreter lock go during each call.
"""

import os
import sys

from cffi import FFI

_DECLARATIONS = """
#define IFF_OK 0
#define IFF_ERR_PARAM 2
#define IFF_ERR_UNSUPPORTED 3
#define IFF_ERR_NOSEEK 4
#define IFF_ERR_NOMEM 5
#define IFF_ERR_DATA 6
#define IFF_ERR_FORMAT 7
#define IFF_ERR_OPEN 8
#define IFF_ERR_CLOSE 9
#define IFF_ERR_READ 10
#define IFF_ERR_WRITE 11
#define IFF_ERR_SEEK 12

#define IFF_COLOR_BILEVEL 0
#define IFF_COLOR_GRAY 1
#define IFF_COLOR_PALETTE 2
#define IFF_COLOR_RGB 3
#define IFF_COLOR_GRAYALPHA 4
#define IFF_COLOR_RGBA 5

#define IFF_COMPRESS_NONE 0
#define IFF_COMPRESS_RLE 2

#define IFF_SAMPLES_RAW 0
#define IFF_SAMPLES_UNSCALED 1
#define IFF_SAMPLES_SHIFTED 2
#define IFF_SAMPLES_REPLICATED 3
#define IFF_SAMPLES_SCALED 4

#define IFF_OPEN_READ 0
#define IFF_OPEN_WRITE 1
#define IFF_OPEN_PROCS 0x80
#define IFF_OPEN_PROCS64 0x40

#define IFFCTL_STATUS 0
#define IFFCTL_LINEBYTES 1
#define IFFCTL_PALETTE 2
#define IFFCTL_SAMPLEMODE 3
#define IFFCTL_PACKETS 4
#define IFFCTL_HEADER 5
#define IFFCTL_IMAGEID 6
#define IFFCTL_BOTTOMUP 7
#define IFFCTL_MAPLENGTH 8
#define IFFCTL_MAPDATA 9
#define IFFCTL_EXTENSION 10
#define IFFCTL_INDEX 11
#define IFFCTL_QUERY 0x8000

#define IFF_PACKETS_STANDARD 0
#define IFF_PACKETS_COMPACT 1

#define IFF_SEEK_SET 0
#define IFF_SEEK_CUR 1
#define IFF_SEEK_END 2

typedef struct IFFImageInfo {
    int32_t reserved;
    int32_t width;
    int32_t height;
    int32_t colorType;
    int32_t bitsPerSample;
    int32_t compression;
    int32_t bottomUp;
} IFFImageInfo;

typedef int32_t (*IFFOpenProc)(const void *name, int32_t flags, int32_t permission);
typedef int32_t (*IFFCloseProc)(int32_t file);
typedef int32_t (*IFFReadProc)(int32_t file, void *buffer, int32_t count);
typedef int32_t (*IFFWriteProc)(int32_t file, const void *buffer, int32_t count);
typedef int32_t (*IFFSeekProc)(int32_t file, int32_t offset, int32_t origin);
typedef int64_t (*IFFSeekProc64)(int32_t file, int64_t offset, int32_t origin);

typedef struct IFFFileProcs {
    IFFOpenProc open;
    IFFCloseProc close;
    IFFReadProc read;
    IFFWriteProc write;
    IFFSeekProc seek;
} IFFFileProcs;

typedef struct IFFFileProcs64 {
    IFFOpenProc open;
    IFFCloseProc close;
    IFFReadProc read;
    IFFWriteProc write;
    IFFSeekProc64 seek;
} IFFFileProcs64;

int32_t IFFOpen(const void *name, int32_t mode, IFFImageInfo *info);
int32_t IFFClose(int32_t handle);
int32_t IFFGetLine(int32_t handle, uint32_t count, void *lines);
int32_t IFFPutLine(int32_t handle, uint32_t count, const void *lines);
int32_t IFFSeek(int32_t handle, int32_t line);
int32_t IFFControl(int32_t handle, int32_t code, int32_t value, int32_t unused, void *data);
"""

# The package's own record, not the header's: the callback table first, so that the table's address,
# which the open callback receives as its name, leads to the number of the Python stream behind it.
# The table with the 64-bit seek, so that a file object reaches every offset of the largest TGA file.
_HOST_DECLARATIONS = """
typedef struct TgaiffStreamTable {
    IFFFileProcs64 procs;
    int32_t stream;
} TgaiffStreamTable;
"""

ffi = FFI()
ffi.cdef(_DECLARATIONS)
ffi.cdef(_HOST_DECLARATIONS)

LIBRARY_NAME = "tgaiff.dll" if sys.platform == "win32" else "libtgaiff.so.0"


def _candidates():
    """The places the library is looked for, in order: the environment's choice alone when it names one."""
    chosen = os.environ.get("TGAIFF_LIBRARY")
    if chosen:
        return [chosen]
    package = os.path.dirname(os.path.abspath(__file__))
    beside = [os.path.join(folder, LIBRARY_NAME) for folder in (package, os.path.dirname(package))]
    # A bare name goes to the system's loader, which searches its own folders.
    return [path for path in beside if os.path.exists(path)] + [LIBRARY_NAME]


def _load():
    tried = []
    for candidate in _candidates():
        try:
            return ffi.dlopen(candidate), candidate
        except OSError as error:
            tried.append(f"{candidate} ({error})")
    raise OSError(
        "tgaiff: the plug-in library cannot be loaded; tried: "
        + "; ".join(tried)
        + ". Set TGAIFF_LIBRARY to the library's path."
    )


lib, library_path = _load()
