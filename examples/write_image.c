/*
 * A host that writes, through its own file callbacks: makes a test picture
 * and writes it as a TGA file of the kind asked for (grey, colour-mapped,
 * 24-bit RGB or 16-bit RGB), uncompressed or run-length encoded. Every byte
 * goes through the five callbacks below, built on C's stdio.
 *
 * usage: write_image OUT.tga gray|palette|rgb|rgb16 [rle]
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tgaiff.h>

enum { kWidth = 64, kHeight = 48 };

/*
 * With IFF_OPEN_PROCS the plug-in passes IFFOpen's first argument, the table,
 * to the open callback as its name. The table is the first member of this
 * record, so the callback finds the file name behind it. The other callbacks
 * get the file number the open callback returned: here an index into a small
 * table of open streams.
 */
typedef struct HostFile {
    IFFFileProcs procs;
    const char *path;
} HostFile;

static FILE *streams[4];

static FILE *StreamOf(int32_t file) {
    return file >= 0 && file < 4 ? streams[file] : NULL;
}

/* Returns a file number of 0 or more, or a negative number for failure. */
static int32_t IFF_CALL HostOpen(const void *name, int32_t flags, int32_t permission) {
    const HostFile *host = (const HostFile *)name;
    int32_t slot;
    (void)permission;
    for (slot = 0; slot < 4; ++slot) {
        if (streams[slot] == NULL) {
            /* IFF_FILE_CREATE: make the file anew, replacing any other. */
            streams[slot] = fopen(host->path, (flags & IFF_FILE_CREATE) ? "w+b" : "rb");
            return streams[slot] != NULL ? slot : -1;
        }
    }
    return -1;
}

/* 0 on success: the plug-in reports any other value from IFFClose. */
static int32_t IFF_CALL HostClose(int32_t file) {
    FILE *stream = StreamOf(file);
    if (stream == NULL) {
        return -1;
    }
    streams[file] = NULL;
    return fclose(stream) == 0 ? 0 : -1;
}

/* The number of bytes read: fewer only at the end of the file. */
static int32_t IFF_CALL HostRead(int32_t file, void *buffer, int32_t count) {
    FILE *stream = StreamOf(file);
    size_t got;
    if (stream == NULL || count < 0) {
        return -1;
    }
    got = fread(buffer, 1, (size_t)count, stream);
    return ferror(stream) ? -1 : (int32_t)got;
}

/* The number of bytes written: anything short of `count` is a failed write. */
static int32_t IFF_CALL HostWrite(int32_t file, const void *buffer, int32_t count) {
    FILE *stream = StreamOf(file);
    if (stream == NULL || count < 0) {
        return -1;
    }
    return (int32_t)fwrite(buffer, 1, (size_t)count, stream);
}

/* The new position counted from the start of the file, or negative for failure. */
static int32_t IFF_CALL HostSeek(int32_t file, int32_t offset, int32_t origin) {
    FILE *stream = StreamOf(file);
    long position;
    if (stream == NULL || fseek(stream, offset, origin == IFF_SEEK_CUR ? SEEK_CUR : SEEK_SET) != 0) {
        return -1;
    }
    position = ftell(stream);
    return position >= 0 && position <= INT32_MAX ? (int32_t)position : -1;
}

/* One host line of the test picture: gradients, and a band of runs for the encoder. */
static void MakeLine(int32_t y, int samples, unsigned char *line) {
    int32_t x;
    int s;
    for (x = 0; x < kWidth; ++x) {
        for (s = 0; s < samples; ++s) {
            int value = y >= 32 ? (x / 8) * 32 : (x * 4 + y * 5 + s * 60) & 0xFF;
            line[x * samples + s] = (unsigned char)value;
        }
    }
}

int main(int argc, char **argv) {
    HostFile host;
    IFFImageInfo info;
    unsigned char line[kWidth * 3];
    uint8_t palette[768];
    int32_t handle;
    int32_t status;
    int32_t y;
    int samples;
    int entry;

    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "rle") != 0)) {
        fprintf(stderr, "usage: write_image OUT.tga gray|palette|rgb|rgb16 [rle]\n");
        return 2;
    }
    memset(&info, 0, sizeof info);
    info.width = kWidth;
    info.height = kHeight;
    info.compression = argc == 4 ? IFF_COMPRESS_RLE : IFF_COMPRESS_NONE;
    info.bitsPerSample = 8;
    if (strcmp(argv[2], "gray") == 0) {
        info.colorType = IFF_COLOR_GRAY;
    } else if (strcmp(argv[2], "palette") == 0) {
        info.colorType = IFF_COLOR_PALETTE;
    } else if (strcmp(argv[2], "rgb") == 0) {
        info.colorType = IFF_COLOR_RGB;
    } else if (strcmp(argv[2], "rgb16") == 0) {
        /* 16-bit pixels: 5 bits a sample. */
        info.colorType = IFF_COLOR_RGB;
        info.bitsPerSample = 5;
    } else {
        fprintf(stderr, "write_image: unknown kind '%s'\n", argv[2]);
        return 2;
    }
    samples = info.colorType == IFF_COLOR_RGB ? 3 : 1;

    host.procs.open = HostOpen;
    host.procs.close = HostClose;
    host.procs.read = HostRead;
    host.procs.write = HostWrite;
    host.procs.seek = HostSeek;
    host.path = argv[1];
    handle = IFFOpen(&host, IFF_OPEN_WRITE | IFF_OPEN_PROCS, &info);
    if (handle <= 0) {
        fprintf(stderr, "write_image: %s: IFFOpen failed with status %d\n", argv[1], (int)-handle);
        return 1;
    }
    if (info.colorType == IFF_COLOR_PALETTE) {
        /* The colour map goes before the first line: 256 entries of red, green, blue. */
        for (entry = 0; entry < 256; ++entry) {
            palette[3 * entry] = (uint8_t)entry;
            palette[3 * entry + 1] = (uint8_t)(255 - entry);
            palette[3 * entry + 2] = (uint8_t)(entry * 7);
        }
        status = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette);
        if (status != IFF_OK) {
            fprintf(stderr, "write_image: %s: writing the palette failed with status %d\n", argv[1],
                    (int)status);
            (void)IFFClose(handle);
            return 1;
        }
    }
    /* The plug-in writes the top row first; each line in the host's layout. */
    for (y = 0; y < kHeight; ++y) {
        MakeLine(y, samples, line);
        status = IFFPutLine(handle, 1, line);
        if (status != IFF_OK) {
            fprintf(stderr, "write_image: %s: line %d failed with status %d\n", argv[1], (int)y + 1,
                    (int)status);
            (void)IFFClose(handle);
            return 1;
        }
    }
    /* The file is complete after its last line; the close reports the close callback. */
    status = IFFClose(handle);
    if (status != IFF_OK) {
        fprintf(stderr, "write_image: %s: IFFClose failed with status %d\n", argv[1], (int)status);
        return 1;
    }
    return 0;
}
