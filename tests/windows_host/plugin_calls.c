/*
 * The half of the host that talks to the plug-in. On 32-bit x86 it is
 * compiled with stdcall as its default convention, so only the header's
 * IFF_CALL keeps these calls and callbacks in agreement with the DLL. It
 * includes no system header for that reason.
 */
#include <string.h>

#include "host.h"

#if defined(__i386__)
/* With stdcall as the default, these hold only if the header says cdecl. */
typedef int32_t(__cdecl *CdeclOpen)(const void *, int32_t, IFFImageInfo *);
typedef int32_t(__cdecl *CdeclClose)(int32_t);
typedef int32_t(__cdecl *CdeclGetLine)(int32_t, uint32_t, void *);
typedef int32_t(__cdecl *CdeclPutLine)(int32_t, uint32_t, const void *);
typedef int32_t(__cdecl *CdeclSeek)(int32_t, int32_t);
typedef int32_t(__cdecl *CdeclControl)(int32_t, int32_t, int32_t, int32_t, void *);
typedef int32_t(__cdecl *CdeclOpenProc)(const void *, int32_t, int32_t);
typedef int32_t(__cdecl *CdeclCloseProc)(int32_t);
typedef int32_t(__cdecl *CdeclReadProc)(int32_t, void *, int32_t);
typedef int32_t(__cdecl *CdeclWriteProc)(int32_t, const void *, int32_t);
typedef int32_t(__cdecl *CdeclSeekProc)(int32_t, int32_t, int32_t);
/* The calling convention is part of a function's type on this target, so a disagreement stops the
   build. At run time it would unbalance the stack, since a stdcall function removes its own
   arguments and a cdecl one leaves that to its caller. */
#define EXPECT_CDECL(type, cdecl) _Static_assert(__builtin_types_compatible_p(type, cdecl), #type " is cdecl")
/* __typeof__ does not evaluate its operand, so these lines neither call nor need to link the entry
   points. */
EXPECT_CDECL(__typeof__(&IFFOpen), CdeclOpen);
EXPECT_CDECL(__typeof__(&IFFClose), CdeclClose);
EXPECT_CDECL(__typeof__(&IFFGetLine), CdeclGetLine);
EXPECT_CDECL(__typeof__(&IFFPutLine), CdeclPutLine);
EXPECT_CDECL(__typeof__(&IFFSeek), CdeclSeek);
EXPECT_CDECL(__typeof__(&IFFControl), CdeclControl);
/* The callback types matter as much as the entry points, because here the plug-in is the caller
   and the functions of this host are called. */
EXPECT_CDECL(IFFOpenProc, CdeclOpenProc);
EXPECT_CDECL(IFFCloseProc, CdeclCloseProc);
EXPECT_CDECL(IFFReadProc, CdeclReadProc);
EXPECT_CDECL(IFFWriteProc, CdeclWriteProc);
EXPECT_CDECL(IFFSeekProc, CdeclSeekProc);
#endif

void __cdecl BuildSample(unsigned char *file) {
    /* The ID length 5, width 3, height 2 and 24 bits a pixel must agree with kSampleBytes (18 + 5
       + 18 = 41) and with the numbers in the checks below. */
    static const unsigned char header[18] = {5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
    memcpy(file, header, sizeof header);
    memcpy(file + 18, "host!", 5);
    /* The pixel data starts at 18 + 5 = 23. Its bytes run 0, 10, 20 up to 170, all different, so a
       swapped colour, pixel or row cannot go unnoticed. */
    for (int i = 0; i < 3 * 2 * 3; ++i) {
        file[23 + i] = (unsigned char)(10 * i);
    }
}

static void CheckSampleInfo(const IFFImageInfo *info, const char *how) {
    /* The callers set reserved to 77 and bottomUp to 5 before the open. The first must come back
       untouched, and the second must have been overwritten with 0. */
    Check(info->reserved == 77 && info->width == 3 && info->height == 2 && info->colorType == IFF_COLOR_RGB &&
              info->bitsPerSample == 8 && info->compression == IFF_COMPRESS_NONE && info->bottomUp == 0,
          how, "the description is that of the sample");
}

/* The sample's lines in the host's layout: its pixels are stored blue,
 * green, red, byte i of the pixel data holding 10 x i. */
static void CheckSampleLines(const Plugin *plugin, int32_t handle, const char *how) {
    unsigned char lines[2 * 9];
    /* The fill value is 238, which is no multiple of 10, so a byte the plug-in failed to write
       cannot pass for a sample. */
    memset(lines, 0xEE, sizeof lines);
    Check(plugin->getLine(handle, 2, lines) == IFF_OK, how, "both lines are read in one call");
    int same = 1;
    for (int pixel = 0; pixel < 6; ++pixel) {
        for (int sample = 0; sample < 3; ++sample) {
            /* The index 2 - sample turns blue, green, red around. For pixel 1, red is byte 5 of
               the pixel data, 50, and blue is byte 3, 30. */
            same &= lines[3 * pixel + sample] == (unsigned char)(10 * (3 * pixel + 2 - sample));
        }
    }
    Check(same, how, "the lines hold the sample's pixels as red, green, blue");
    /* The target is the start of the buffer, so the second line, at lines + 9, is kept for the
       comparison after the seek. */
    Check(plugin->getLine(handle, 1, lines) == IFF_ERR_READ, how, "there is no third line");
    unsigned char again[9];
    Check(plugin->seek(handle, 1) == IFF_OK && plugin->getLine(handle, 1, again) == IFF_OK &&
              memcmp(again, lines + 9, 9) == 0,
          how, "a seek back to line 1 reads it again");
}

/* Line size and status of an open handle, then its close. */
static void CheckOpenHandle(const Plugin *plugin, int32_t handle, const char *how) {
    /* The control call gets only an untyped pointer, so the variable's size must match what each
       code writes: 16 bits for the line size, 32 for the status. */
    int16_t lineBytes = 0;
    Check(plugin->control(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) == IFF_OK && lineBytes == 9, how,
          "a line is 9 bytes");
    int32_t status = -1;
    /* CheckSampleLines has already provoked a read error on this handle. The status is IFF_OK all
       the same, since calls after it succeeded: it reflects a later call, not the first error. */
    Check(plugin->control(handle, IFFCTL_STATUS, 0, 0, &status) == IFF_OK && status == IFF_OK, how,
          "the last status is IFF_OK");
    Check(plugin->control(handle, IFFCTL_PACKETS, IFF_PACKETS_COMPACT, 0, NULL) == IFF_ERR_PARAM, how,
          "a reading handle has no packet rule");
    int16_t headerBytes = 0;
    /* IFFCTL_QUERY added to a code asks for the size of the data instead of the data itself, so a
       host can learn how much room it needs. */
    Check(plugin->control(handle, IFFCTL_HEADER | IFFCTL_QUERY, 0, 0, &headerBytes) == IFF_OK &&
              headerBytes == 18,
          how, "the header is 18 bytes");
    /* A code nobody knows gives a different error from a known code that does not fit a reading
       handle, as the packet rule above does. */
    Check(plugin->control(handle, 0x7FFF, 0, 0, &status) == IFF_ERR_UNSUPPORTED, how,
          "an unknown control code is refused");
    unsigned char header[18];
    unsigned char sample[kSampleBytes];
    /* The sample is built afresh, so the header is compared with its source rather than with bytes
       that passed through the plug-in. */
    BuildSample(sample);
    Check(plugin->control(handle, IFFCTL_HEADER, 0, 0, header) == IFF_OK && memcmp(header, sample, 18) == 0,
          how, "the header is the sample's 18 bytes");
    int16_t size = 0;
    Check(plugin->control(handle, IFFCTL_IMAGEID | IFFCTL_QUERY, 0, 0, &size) == IFF_OK && size == 5, how,
          "the ID field is 5 bytes");
    char id[5] = {0};
    /* The five characters come without a terminating zero and the array has no room for one, hence
       memcmp and not strcmp. */
    Check(plugin->control(handle, IFFCTL_IMAGEID, 0, 0, id) == IFF_OK && memcmp(id, "host!", 5) == 0, how,
          "the ID field reads");
    /* The host's own seek refuses IFF_SEEK_END; either way the sample has none. */
    size = -1;
    Check(plugin->control(handle, IFFCTL_EXTENSION | IFFCTL_QUERY, 0, 0, &size) == IFF_OK && size == 0, how,
          "the sample has no extension area");
    Check(plugin->control(handle, IFFCTL_BOTTOMUP, 1, 0, NULL) == IFF_ERR_PARAM, how,
          "a reading handle has no origin to set");
    Check(plugin->close(handle) == IFF_OK, how, "the handle closes");
    /* The handle is used up here, so callers must not use it afterwards. The refused close must
       not reach the file either: with the host's own callbacks the closes are counted and must
       come to one. */
    Check(plugin->close(handle) == IFF_ERR_PARAM, how, "a closed handle is refused");
}

void __cdecl ReadSampleByName(const Plugin *plugin, const char *path) {
    const char *how = "default callbacks";
    /* The values 77 and 5 are markers that CheckSampleInfo relies on to see which fields the open
       wrote. */
    IFFImageInfo info = {77, 0, 0, 0, 0, 0, 5};
    int32_t handle = plugin->open(path, IFF_OPEN_READ, &info);
    Check(handle > 0, how, "the sample opens");
    CheckSampleInfo(&info, how);
    /* When the open fails, its result is an error and not a handle, so the checks that need one
       are skipped. */
    if (handle > 0) {
        CheckSampleLines(plugin, handle, how);
        CheckOpenHandle(plugin, handle, how);
    }
}

/* The host's own file layer: the sample in memory. The table comes first,
 * since its address is what the open callback receives as the name. */
enum { kMemoryFileNumber = 42 };

/* There is one such file for the whole program, and its counters start at 0 and are never reset.
   The checks for exactly one open and one close therefore hold only if
   ReadSampleThroughHostCallbacks runs once. */
static struct MemoryFile {
    IFFFileProcs procs;
    unsigned char bytes[kSampleBytes];
    int32_t position;
    int opens;
    int closes;
} memoryFile;

static int32_t IFF_CALL MemoryOpen(const void *name, int32_t flags, int32_t permission) {
    /* The address of the table and that of the whole structure are the same. The flags are
       compared exactly, so an open for reading that also asked for write or create access would be
       refused. */
    if (name != &memoryFile || flags != IFF_FILE_BINARY || permission != IFF_FILE_PERMISSION) {
        return -1;
    }
    memoryFile.position = 0;
    ++memoryFile.opens;
    return kMemoryFileNumber;
}

static int32_t IFF_CALL MemoryClose(int32_t file) {
    /* The call is counted before the number is checked, so a close with a wrong number also upsets
       the final count. */
    ++memoryFile.closes;
    return file == kMemoryFileNumber ? 0 : -1;
}

static int32_t IFF_CALL MemoryRead(int32_t file, void *buffer, int32_t count) {
    if (file != kMemoryFileNumber || count < 0) {
        return -1;
    }
    /* MemorySeek keeps the position within 0 to 41, so this is never negative. At position 23 a
       request for 100 bytes moves 18, and the next one moves 0 and reports the end. */
    int32_t left = kSampleBytes - memoryFile.position;
    int32_t moved = count < left ? count : left;
    memcpy(buffer, memoryFile.bytes + memoryFile.position, (size_t)moved);
    memoryFile.position += moved;
    return moved;
}

static int32_t IFF_CALL MemoryWrite(int32_t file, const void *buffer, int32_t count) {
    (void)file;
    (void)buffer;
    (void)count;
    /* The sample is only ever read, so a write is answered as a failure. */
    return -1;
}

static int32_t IFF_CALL MemorySeek(int32_t file, int32_t offset, int32_t origin) {
    /* An origin other than the start or the current position, IFF_SEEK_END included, gives the
       base -1 and is refused below. */
    int32_t base = origin == IFF_SEEK_SET ? 0 : origin == IFF_SEEK_CUR ? memoryFile.position : -1;
    /* The offset is compared with its limits before anything is added, so an extreme offset cannot
       overflow the sum. From position 23 it may lie between -23 and 18; the end itself is a valid
       position. */
    if (file != kMemoryFileNumber || base < 0 || offset < -base || offset > kSampleBytes - base) {
        return -1;
    }
    memoryFile.position = base + offset;
    return memoryFile.position;
}

void __cdecl ReadSampleThroughHostCallbacks(const Plugin *plugin) {
    const char *how = "host callbacks";
    IFFFileProcs procs = {MemoryOpen, MemoryClose, MemoryRead, MemoryWrite, MemorySeek};
    /* The open callback receives only the address of memoryFile, so the table has to be stored
       there, and the bytes filled in, before the plug-in is called. */
    memoryFile.procs = procs;
    BuildSample(memoryFile.bytes);
    IFFImageInfo info = {77, 0, 0, 0, 0, 0, 5};
    int32_t handle = plugin->open(&memoryFile, IFF_OPEN_READ | IFF_OPEN_PROCS, &info);
    Check(handle > 0 && memoryFile.opens == 1, how, "the sample opens through them");
    CheckSampleInfo(&info, how);
    /* Opening reads the 18 header bytes and the 5 of the ID field and leaves the file at 23. This
       must be checked before the first line is fetched, which moves the position. */
    Check(memoryFile.position == 23, how, "the file stands at the pixel data");
    if (handle > 0) {
        CheckSampleLines(plugin, handle, how);
        CheckOpenHandle(plugin, handle, how);
    }
    Check(memoryFile.closes == 1, how, "the file is closed once");
}

/* A 5 x 3 image of one, three or four bytes per pixel: runs and single
 * pixels, so that both packet kinds are written. */
enum { kWrittenWidth = 5, kWrittenHeight = 3 };

static void FillLines(unsigned char *lines, int bytesPerPixel) {
    int count = kWrittenWidth * kWrittenHeight * bytesPerPixel;
    for (int i = 0; i < count; ++i) {
        /* The first half is one repeated value and the rest changes with every byte. With 3 bytes
           a pixel, bytes 0 to 21 of the 45 are 200, which makes seven equal pixels; from byte 22
           on they are 154, 161 and so on, cut to 8 bits. One run crosses the end of a row. */
        lines[i] = (unsigned char)(i < count / 2 ? 200 : 7 * i);
    }
}

/* Writes the image described by `info` at `path`, in the packet rule
 * `packets` when it is run-length, with `palette` when it is given, then
 * reads it back and compares lines and palette. */
static void WriteThenRead(const Plugin *plugin, const char *path, IFFImageInfo info, int bytesPerPixel,
                          int32_t packets, const unsigned char *palette, const char *how) {
    /* The buffer is sized for the widest pixel, 4 bytes; narrower images fill and compare only its
       beginning. */
    unsigned char written[kWrittenWidth * kWrittenHeight * 4];
    FillLines(written, bytesPerPixel);
    int32_t handle = plugin->open(path, IFF_OPEN_WRITE, &info);
    Check(handle > 0, how, "the file is created");
    if (handle <= 0) {
        return;
    }
    /* A new handle already follows the standard rule, so only another one is set, and before the
       first line is written. */
    if (packets != IFF_PACKETS_STANDARD) {
        Check(plugin->control(handle, IFFCTL_PACKETS, packets, 0, NULL) == IFF_OK, how,
              "the packet rule is chosen");
    }
    Check(plugin->putLine(handle, kWrittenHeight, written) == IFF_OK, how,
          "every line is written in one call");
    if (palette != NULL) {
        /* The map may follow the lines. */
        Check(plugin->control(handle, IFFCTL_PALETTE, 0, 0, (void *)palette) == IFF_OK, how,
              "the palette is written");
    }
    /* The writer must be closed before the same path is opened again: closing completes the file,
       and a file still being written is not shared with a reader. */
    Check(plugin->close(handle) == IFF_OK, how, "the written file closes");

    /* The description starts as zeros, so the width, height and other nonzero values checked next
       must come from the file. */
    IFFImageInfo back = {0, 0, 0, 0, 0, 0, 0};
    handle = plugin->open(path, IFF_OPEN_READ, &back);
    Check(handle > 0 && back.width == kWrittenWidth && back.height == kWrittenHeight &&
              back.colorType == info.colorType && back.compression == info.compression && back.bottomUp == 0,
          how, "the file reads back with the description written");
    if (handle <= 0) {
        return;
    }
    unsigned char read[sizeof written];
    memset(read, 0xEE, sizeof read);
    Check(plugin->getLine(handle, kWrittenHeight, read) == IFF_OK &&
              memcmp(read, written, (size_t)(kWrittenWidth * kWrittenHeight * bytesPerPixel)) == 0,
          how, "the lines read back are those written");
    if (palette != NULL) {
        unsigned char map[768];
        Check(plugin->control(handle, IFFCTL_PALETTE, 0, 0, map) == IFF_OK && memcmp(map, palette, 768) == 0,
              how, "the palette reads back");
    }
    Check(plugin->close(handle) == IFF_OK, how, "the file closes after reading");
}

/* A colour-mapped image of 201 entries, bottom row first, with an ID field:
 * it reads back with the same header, ID, origin, map and lines. */
static void WriteFieldsThenRead(const Plugin *plugin, const char *path, const unsigned char *palette) {
    const char *how = "written fields";
    unsigned char written[kWrittenWidth * kWrittenHeight];
    FillLines(written, 1);
    IFFImageInfo info = {0, kWrittenWidth, kWrittenHeight, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_RLE, 0};
    int32_t handle = plugin->open(path, IFF_OPEN_WRITE, &info);
    Check(handle > 0, how, "the file is created");
    if (handle <= 0) {
        return;
    }
    char id[] = "under Wine";
    /* The largest index FillLines produces for one byte a pixel is 200, so 201 entries are the
       fewest that still cover every pixel. */
    Check(plugin->control(handle, IFFCTL_MAPLENGTH, 201, 0, NULL) == IFF_OK, how, "the map's length is set");
    /* The length leaves out the terminating zero: 10 characters go into the file. */
    Check(plugin->control(handle, IFFCTL_IMAGEID, (int32_t)(sizeof id - 1), 0, id) == IFF_OK, how,
          "the ID field is set");
    Check(plugin->control(handle, IFFCTL_BOTTOMUP, 1, 0, NULL) == IFF_OK, how, "the bottom row goes first");
    /* The whole palette of 768 bytes is handed over, although the map set above keeps only its
       first 201 entries, 603 bytes. */
    Check(plugin->control(handle, IFFCTL_PALETTE, 0, 0, (void *)palette) == IFF_OK, how,
          "the palette is written");
    Check(plugin->putLine(handle, kWrittenHeight, written) == IFF_OK, how,
          "every line is written in one call");
    unsigned char header[18];
    /* The header can be read from a handle that is still writing. Byte 0 is the ID length, bytes 5
       and 6 are the map length with the low byte first, and a clear 0x20 bit means the bottom row
       comes first. */
    Check(plugin->control(handle, IFFCTL_HEADER, 0, 0, header) == IFF_OK && header[0] == sizeof id - 1 &&
              header[5] == 201 && header[6] == 0 && (header[17] & 0x20) == 0,
          how, "the header holds the settings");
    Check(plugin->close(handle) == IFF_OK, how, "the written file closes");

    IFFImageInfo back = {0, 0, 0, 0, 0, 0, 0};
    handle = plugin->open(path, IFF_OPEN_READ, &back);
    Check(handle > 0 && back.bottomUp == 1, how, "the file reads back bottom row first");
    if (handle <= 0) {
        return;
    }
    unsigned char readHeader[18];
    /* The array has one byte more than the ID field and starts as zeros, so the 10 characters read
       into it end in a zero and strcmp can be used. */
    char readId[sizeof id] = {0};
    unsigned char map[768];
    unsigned char read[sizeof written];
    /* The size of the map is delivered in 32 bits, unlike the 16-bit sizes of the header and the
       ID field. */
    int32_t mapBytes = 0;
    Check(plugin->control(handle, IFFCTL_HEADER, 0, 0, readHeader) == IFF_OK &&
              memcmp(readHeader, header, 18) == 0,
          how, "the header reads back");
    Check(plugin->control(handle, IFFCTL_IMAGEID, 0, 0, readId) == IFF_OK && strcmp(readId, id) == 0, how,
          "the ID field reads back");
    Check(
        plugin->control(handle, IFFCTL_MAPDATA | IFFCTL_QUERY, 0, 0, &mapBytes) == IFF_OK && mapBytes == 603,
        how, "the map holds 201 entries");
    /* Only the 603 bytes the file holds are compared. The buffer still has room for a full palette
       of 256 entries. */
    Check(plugin->control(handle, IFFCTL_PALETTE, 0, 0, map) == IFF_OK && memcmp(map, palette, 603) == 0, how,
          "the palette reads back");
    /* Lines come back in the order they were written, first to first, even though this file stores
       the bottom row first. */
    Check(
        plugin->getLine(handle, kWrittenHeight, read) == IFF_OK && memcmp(read, written, sizeof written) == 0,
        how, "the lines read back are those written");
    Check(plugin->close(handle) == IFF_OK, how, "the file closes after reading");
}

void __cdecl WriteAndReadBack(const Plugin *plugin, const char *path) {
    IFFImageInfo rgb = {0, kWrittenWidth, kWrittenHeight, IFF_COLOR_RGB, 8, IFF_COMPRESS_RLE, 0};
    /* All four images go to the same path in turn. Each step closes its file before the next open
       replaces it, so the last one written is what stays on disk. */
    WriteThenRead(plugin, path, rgb, 3, IFF_PACKETS_STANDARD, NULL, "written RGB");
    IFFImageInfo rgba = {0, kWrittenWidth, kWrittenHeight, IFF_COLOR_RGBA, 8, IFF_COMPRESS_RLE, 0};
    WriteThenRead(plugin, path, rgba, 4, IFF_PACKETS_COMPACT, NULL, "written RGBA, compact packets");
    static unsigned char palette[768];
    for (int i = 0; i < 768; ++i) {
        /* The three bytes of an entry are equal and fall by one from entry to entry: entry 0 is
           255, entry 200 is 55 and entry 255 is 0. A map shifted by an entry would therefore not
           compare equal. */
        palette[i] = (unsigned char)(255 - i / 3);
    }
    IFFImageInfo mapped = {0, kWrittenWidth, kWrittenHeight, IFF_COLOR_PALETTE, 8, IFF_COMPRESS_NONE, 0};
    WriteThenRead(plugin, path, mapped, 1, IFF_PACKETS_STANDARD, palette, "written colour map");
    WriteFieldsThenRead(plugin, path, palette);
}
