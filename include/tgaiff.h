/*
 * tgaiff: a TGA (Truevision Targa) image-file plug-in.
 *
 * A host opens an image with IFFOpen, learns its size and layout from an
 * IFFImageInfo record, moves its pixels one line at a time with IFFGetLine or
 * IFFPutLine in the host's neutral layout (one byte per sample; red, green,
 * blue, alpha order; pixels left to right), and ends with IFFClose.
 *
 * This header is plain C: it compiles as C99 and as C++.
 */
#ifndef TGAIFF_H
#define TGAIFF_H

#include <stdint.h>

/*
 * Calling convention of the six entry points and of the five file callbacks.
 * On 32-bit Windows it is __cdecl, the C default, which every Windows
 * compiler and language binding can call. It is spelled out so that a host
 * built with another default (/Gz, -mrtd) still calls the plug-in, and is
 * called back, correctly; 64-bit Windows has a single convention, which
 * __cdecl leaves as it is. Elsewhere it is the platform's C convention.
 */
#if defined(_WIN32)
#define IFF_CALL __cdecl
#else
#define IFF_CALL
#endif

/* Marks the entry points that the shared library exports (set by its build). */
#if defined(TGAIFF_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(_WIN32)
#define IFF_EXPORT __attribute__((visibility("default")))
#else
#define IFF_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses. Every entry point returns one of these; IFFOpen returns a handle
 * (above 0) or a status negated. No entry point returns 1. */
#define IFF_OK 0              /* success */
#define IFF_ERR_PARAM 2       /* invalid handle, description or request for this image */
#define IFF_ERR_UNSUPPORTED 3 /* request not supported */
#define IFF_ERR_NOSEEK 4      /* seeking refused for this handle */
#define IFF_ERR_NOMEM 5       /* memory not available */
#define IFF_ERR_DATA 6        /* compressed data inconsistent */
#define IFF_ERR_FORMAT 7      /* file header not acceptable */
#define IFF_ERR_OPEN 8        /* opening the file failed */
#define IFF_ERR_CLOSE 9       /* closing the file failed */
#define IFF_ERR_READ 10       /* read failed or returned fewer bytes than asked */
#define IFF_ERR_WRITE 11      /* write failed or wrote fewer bytes than asked */
#define IFF_ERR_SEEK 12       /* seek failed */

/* Colour types (IFFImageInfo.colorType). */
#define IFF_COLOR_BILEVEL 0 /* one bit per pixel: never read, refused for writing */
#define IFF_COLOR_GRAY 1    /* grey, one sample per pixel */
#define IFF_COLOR_PALETTE 2 /* one colour-map index per pixel */
#define IFF_COLOR_RGB 3     /* red, green, blue */
/* Grey then alpha, for writing only: host lines of two bytes a pixel, 8 bits
 * a sample, stored as 16-bit grey pixels (TGA types 3 and 11, 8 alpha bits),
 * the grey byte first. Such files are read as IFF_COLOR_RGBA (grey, grey,
 * grey, alpha). */
#define IFF_COLOR_GRAYALPHA 4
#define IFF_COLOR_RGBA 5 /* red, green, blue, alpha; written as 32-bit pixels, 8 alpha bits */

/* Compression codes (IFFImageInfo.compression). When writing, 1 is taken as 2. */
#define IFF_COMPRESS_NONE 0 /* rows stored as they are */
#define IFF_COMPRESS_RLE 2  /* TGA run-length packets */

/* Sample modes (IFFControl code IFFCTL_SAMPLEMODE): how the 5-bit samples of
 * 16-bit pixels are exchanged with the host. Other depths ignore the mode.
 * Read, a 5-bit 0 gives 0 in every mode, and 31 gives 31 in mode 1, 248 in
 * mode 2, 251 in mode 3 and 255 in mode 4; mode 0 leaves both in the file's
 * word. */
#define IFF_SAMPLES_RAW 0        /* the file's two bytes per pixel, unconverted */
#define IFF_SAMPLES_UNSCALED 1   /* one byte per sample holding 0 to 31 */
#define IFF_SAMPLES_SHIFTED 2    /* one byte per sample, the value in its top five bits */
#define IFF_SAMPLES_REPLICATED 3 /* as 2, the top bits repeated below when reading (default) */
/* Each 5-bit value v read as v x 255 / 31 rounded to the nearest, so 31 reads
 * 255; each sample s written as s x 31 / 255 rounded. In this mode alone the
 * 15- and 16-bit entries of a colour map are widened the same way; in the
 * other modes they are widened as in mode 3. */
#define IFF_SAMPLES_SCALED 4

/* Open modes (IFFOpen's second argument). Bits 15 and up are ignored. */
#define IFF_OPEN_READ 0       /* open an existing TGA file for reading */
#define IFF_OPEN_WRITE 1      /* create a TGA file for writing */
#define IFF_OPEN_PROCS 0x80   /* flag: the first argument is an IFFFileProcs table */
#define IFF_OPEN_PROCS64 0x40 /* flag: the first argument is an IFFFileProcs64 table (not with 0x80) */

/* Control codes (IFFControl's second argument). */
#define IFFCTL_STATUS 0     /* store the handle's last status as an int32_t */
#define IFFCTL_LINEBYTES 1  /* store the low 16 bits of the host line size as an int16_t */
#define IFFCTL_PALETTE 2    /* read or write the 768-byte palette */
#define IFFCTL_SAMPLEMODE 3 /* set the sample mode from the value argument */
#define IFFCTL_PACKETS 4    /* run-length writing: packet rule from the value (IFF_PACKETS_*) */
#define IFFCTL_HEADER 5     /* the file's 18 header bytes (see below) */
#define IFFCTL_IMAGEID 6    /* the image ID field, 0 to 255 bytes (see below) */
#define IFFCTL_BOTTOMUP 7   /* writing: 1 stores the bottom row first (see below) */
#define IFFCTL_MAPLENGTH 8  /* writing: entries of the colour map, 1 to 256 (see below) */
#define IFFCTL_MAPDATA 9    /* reading: the colour map's bytes as the file stores them */
#define IFFCTL_EXTENSION 10 /* reading: the 495 bytes of a TGA 2.0 extension area */
#define IFFCTL_QUERY                                                    \
    0x8000 /* flag: with IFFCTL_PALETTE on a reading handle, store the  \
              palette size (768) as an int16_t instead of reading it;   \
              with IFFCTL_PACKETS on a writing handle, store the packet \
              rule in force as an int16_t; with codes 5 to 10, store    \
              the size or setting told beside each below */

/*
 * The file's own fields. Every refusal below is IFF_ERR_PARAM and changes
 * nothing, the file included, unless told otherwise; a null `data` where
 * bytes are stored or read is IFF_ERR_PARAM too.
 *
 * IFFCTL_HEADER, on any handle at any time, without file access: stores the
 * 18 header bytes at `data`, as they stand in the file being read, or as they
 * are (or will be) in the file being written, the settings below included.
 * The query stores 18 as an int16_t.
 *
 * IFFCTL_IMAGEID. Reading: copies the ID field (its length in header byte 0)
 * into `data`; the query stores that length as an int16_t. A field cut short
 * by the end of the file is IFF_ERR_READ and copies nothing.
 * Writing: `value` is the length (0 to 255) and `data` the bytes (may be
 * null for 0); allowed before the first line and before the palette, and a
 * second call replaces the first. The field follows the header; the colour
 * map and the pixels follow it. The query stores the length in force.
 *
 * IFFCTL_BOTTOMUP, writing, before the first line: `value` 1 stores the
 * bottom row first (origin bit clear), so the host's first line is the
 * bottom of the image; 0, the default, the top row first. Lines still go in
 * the order the file stores them, as when reading. The query stores the
 * setting as an int16_t. IFFOpen still reports bottomUp 0 for writing.
 *
 * IFFCTL_MAPLENGTH, colour-mapped writing, before the first line and before
 * the palette: `value` 1 to 256 entries in the header and in the map area
 * (the palette then stores only those), the pixels right behind it. Once a
 * length is set, an IFFPutLine call holding an index at or above it is
 * refused whole before any of its lines is written. The query stores the
 * length in force (256 unless set) as an int16_t. A small image may end with
 * zeros left from the 768-byte area written at open; readers ignore bytes
 * behind the pixels.
 *
 * IFFCTL_BOTTOMUP and IFFCTL_MAPLENGTH on a reading handle, and
 * IFFCTL_MAPDATA and IFFCTL_EXTENSION on a writing one, are IFF_ERR_PARAM.
 *
 * IFFCTL_MAPDATA: copies the colour map's entries exactly as the file stores
 * them (the header's map length times its entry size rounded up to whole
 * bytes), for any image type whose file carries a map. The query stores that
 * size as an int32_t, 0 when there is no map, where the plain form is
 * IFF_ERR_UNSUPPORTED. A map cut short is IFF_ERR_READ and copies nothing.
 *
 * IFFCTL_EXTENSION: when the file ends with a TGA 2.0 footer whose extension
 * offset names an area lying wholly between the pixels' start and the
 * footer, copies that area's 495 bytes; the query stores 495, or 0 when there
 * is none, as an int16_t, where the plain form is IFF_ERR_UNSUPPORTED. The
 * footer is looked for only when asked, with the seek origin IFF_SEEK_END:
 * a seek callback that refuses that origin makes the answer "none".
 *
 * The reading controls that touch the file leave the lines before and after
 * them unaffected, as a palette request does. A writing control that fails
 * to rewrite the start of the file returns IFF_ERR_WRITE or IFF_ERR_SEEK and
 * keeps the setting: the same control, the palette or the first line,
 * once the file works again, writes the start the host asked for.
 */

/* Packet rules (IFFCTL_PACKETS), chosen on a run-length writing handle
 * before its first line; any other time, handle or value is IFF_ERR_PARAM
 * and changes nothing. Files of either rule read alike everywhere. */
#define IFF_PACKETS_STANDARD 0 /* the default: runs first, raw packets of wholly different neighbours */
#define IFF_PACKETS_COMPACT 1  /* the shortest packets for each row, up to 128 pixels each */

/*
 * IFFCTL_INDEX (11): the row index of a run-length image, so that readers of
 * one file start anywhere at once. On a reading handle, with IFFCTL_QUERY:
 * stores as an int32_t the size in bytes of the index of the rows this
 * handle has passed so far (46 + 8 bytes a row). Without it and `value` 0:
 * copies that index into `data`, which holds at least that size. With
 * `value` the size of an index and `data` its bytes, before or between
 * lines: another reading handle of the same file adopts it, and a seek to
 * any row it covers starts at that row's packet instead of decoding every
 * row before it. An index of another file, of another version, cut or
 * damaged is IFF_ERR_DATA, a size no index of the image has IFF_ERR_PARAM;
 * both change nothing. A well-formed index whose entries lie gives wrong
 * pixels or failed lines, never a read outside the handle's buffers.
 * Uncompressed images, whose rows lie at fixed offsets: IFF_ERR_UNSUPPORTED.
 * Writing handles: IFF_ERR_PARAM.
 */
#define IFFCTL_INDEX 11

/* Flag bits and permission that the plug-in passes to the open callback. */
#define IFF_FILE_READWRITE 0x0002 /* read and write access (clear: read only) */
#define IFF_FILE_CREATE 0x0100    /* create the file, replacing any existing one */
#define IFF_FILE_TRUNCATE 0x0200  /* empty an existing file */
#define IFF_FILE_BINARY 0x8000    /* binary mode */
#define IFF_FILE_PERMISSION 0x1B6 /* 0666: read and write for everybody, before umask */

/* Seek origins passed to the seek callback. */
#define IFF_SEEK_SET 0 /* from the start of the file */
#define IFF_SEEK_CUR 1 /* from the current position */
#define IFF_SEEK_END 2 /* from the end of the file (only to find IFFCTL_EXTENSION's footer) */

/*
 * The image description. Filled by IFFOpen when reading; filled by the host
 * and read by IFFOpen when writing (which only sets bottomUp to 0).
 */
typedef struct IFFImageInfo {
    int32_t reserved;      /* never touched by the plug-in */
    int32_t width;         /* pixels per line */
    int32_t height;        /* number of lines */
    int32_t colorType;     /* IFF_COLOR_* */
    int32_t bitsPerSample; /* 8, or 5 for 15- and 16-bit RGB pixels */
    int32_t compression;   /* IFF_COMPRESS_* */
    int32_t bottomUp;      /* 1 when the first line transferred is the bottom of the image */
} IFFImageInfo;

/*
 * File callbacks. A file is a 32-bit file number returned by the open
 * callback; a negative number means the open failed. Counts are 32-bit in
 * both tables; only the seek of IFFFileProcs64 carries 64-bit positions.
 * A callback may call the plug-in on other handles; on the handle whose call
 * it serves every entry point but IFFClose returns IFF_ERR_PARAM and changes
 * nothing.
 */
/* Opens `name` (IFFOpen's first argument, unchanged) with IFF_FILE_* flags. */
typedef int32_t(IFF_CALL *IFFOpenProc)(const void *name, int32_t flags, int32_t permission);
/* Closes the file: 0 on success. */
typedef int32_t(IFF_CALL *IFFCloseProc)(int32_t file);
/* Reads up to `count` bytes: the number read, fewer at the end of the file, negative on failure. */
typedef int32_t(IFF_CALL *IFFReadProc)(int32_t file, void *buffer, int32_t count);
/* Writes `count` bytes: the number written, negative on failure. */
typedef int32_t(IFF_CALL *IFFWriteProc)(int32_t file, const void *buffer, int32_t count);
/* Moves by `offset` from IFF_SEEK_SET, IFF_SEEK_CUR or IFF_SEEK_END: the new
 * position from the start of the file, negative on failure. A callback may
 * refuse IFF_SEEK_END (negative result): only IFFCTL_EXTENSION asks for it. */
typedef int32_t(IFF_CALL *IFFSeekProc)(int32_t file, int32_t offset, int32_t origin);
/* As IFFSeekProc, with offsets and positions of 64 bits: the seek of a table
 * that reaches files beyond 2 GiB. */
typedef int64_t(IFF_CALL *IFFSeekProc64)(int32_t file, int64_t offset, int32_t origin);

/* The callback table a host passes as IFFOpen's first argument with
 * IFF_OPEN_PROCS; it is copied, so it need not outlive the call. Every slot
 * must be set. Its seek reaches the first 2 GiB of a file: a position beyond
 * INT32_MAX is refused with IFF_ERR_SEEK before the callback is called, and
 * a file read in order is read to its end all the same. */
typedef struct IFFFileProcs {
    IFFOpenProc open;
    IFFCloseProc close;
    IFFReadProc read;
    IFFWriteProc write;
    IFFSeekProc seek;
} IFFFileProcs;

/* The same table with a 64-bit seek, passed with IFF_OPEN_PROCS64: every
 * offset of the largest TGA file (about 17 GB) is reached. Copied at open;
 * every slot must be set. The default callbacks reach every offset too. */
typedef struct IFFFileProcs64 {
    IFFOpenProc open;
    IFFCloseProc close;
    IFFReadProc read;
    IFFWriteProc write;
    IFFSeekProc64 seek;
} IFFFileProcs64;

/*
 * Opens an image. `name` is a zero-terminated file name, or with
 * IFF_OPEN_PROCS in `mode` the host's IFFFileProcs table (IFFFileProcs64 with
 * IFF_OPEN_PROCS64; both flags at once are IFF_ERR_PARAM); either way it is
 * what the open callback receives. `info` is required in every mode.
 * Returns a handle (above 0) or a negated status; never 0. On failure nothing
 * stays allocated or open.
 */
IFF_EXPORT int32_t IFF_CALL IFFOpen(const void *name, int32_t mode, IFFImageInfo *info);

/* Releases the handle and closes its file. The handle is invalid afterwards,
 * also when the close callback fails (IFF_ERR_CLOSE). */
IFF_EXPORT int32_t IFF_CALL IFFClose(int32_t handle);

/* Reads `count` lines into `lines`, one after another, each the size that
 * IFFCTL_LINEBYTES reports. A count of 0 returns IFF_OK at once. */
IFF_EXPORT int32_t IFF_CALL IFFGetLine(int32_t handle, uint32_t count, void *lines);

/* Writes `count` lines from `lines`, one after another, each the size that
 * IFFCTL_LINEBYTES reports. A count of 0 returns IFF_OK at once. A call
 * that would write past the last line (`height`) returns IFF_ERR_PARAM and
 * writes none of its lines. */
IFF_EXPORT int32_t IFF_CALL IFFPutLine(int32_t handle, uint32_t count, const void *lines);

/* Positions the handle so that the next line transferred is `line`, 0 being
 * the first line stored in the file. */
IFF_EXPORT int32_t IFF_CALL IFFSeek(int32_t handle, int32_t line);

/*
 * Control requests (IFFCTL_*). `value` is read only by IFFCTL_SAMPLEMODE
 * (its low 16 bits, sign-extended), IFFCTL_PACKETS, IFFCTL_INDEX and the
 * writing forms of codes 6 to 8 (whole), `data` by codes 0 to 2 and 5 to 11
 * and by the IFFCTL_PACKETS query; `unused` is never read. IFFCTL_LINEBYTES reports only the low
 * 16 bits of the line size: a host whose lines may be 65536 bytes or longer sizes them from the description
 * instead (width times the host bytes per pixel).
 */
IFF_EXPORT int32_t IFF_CALL IFFControl(int32_t handle, int32_t code, int32_t value, int32_t unused,
                                       void *data);

#ifdef __cplusplus
}
#endif

#endif /* TGAIFF_H */
