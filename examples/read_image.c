/*
 * A host that reads: opens a TGA file through the plug-in with the default
 * file callbacks, reads its description, its colour map when it has one and
 * every line, and writes the image to standard output as a binary PAM file,
 * top row first, colour-mapped images as RGB.
 *
 * usage: read_image FILE.tga > FILE.pam
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tgaiff.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

/* Samples a host line holds for each pixel, by colour type. */
static int SamplesPerPixel(int32_t colorType) {
    switch (colorType) {
        case IFF_COLOR_RGB:
            return 3;
        case IFF_COLOR_RGBA:
            return 4;
        default: /* grey, and colour-mapped: one index a pixel */
            return 1;
    }
}

static const char *TupleType(int depth) {
    return depth == 1 ? "GRAYSCALE" : depth == 3 ? "RGB" : "RGB_ALPHA";
}

int main(int argc, char **argv) {
    IFFImageInfo info;
    uint8_t palette[768];
    int16_t reportedLineBytes = 0;
    size_t lineBytes;
    unsigned char *pixels;
    int32_t handle;
    int32_t line;
    int32_t status;
    int depth;
    int32_t x;
    int32_t y;
    int samples;

    if (argc != 2) {
        fprintf(stderr, "usage: read_image FILE.tga > FILE.pam\n");
        return 2;
    }
    memset(&info, 0, sizeof info);
    /* A handle above 0, or a status negated. */
    handle = IFFOpen(argv[1], IFF_OPEN_READ, &info);
    if (handle <= 0) {
        fprintf(stderr, "read_image: %s: IFFOpen failed with status %d\n", argv[1], (int)-handle);
        return 1;
    }
    samples = SamplesPerPixel(info.colorType);
    /* The line size follows from the description; the plug-in reports its low 16 bits. */
    lineBytes = (size_t)info.width * (size_t)samples;
    status = IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &reportedLineBytes);
    if (status != IFF_OK || (uint16_t)reportedLineBytes != (lineBytes & 0xFFFF)) {
        fprintf(stderr, "read_image: %s: unexpected line size\n", argv[1]);
        (void)IFFClose(handle);
        return 1;
    }
    if (info.colorType == IFF_COLOR_PALETTE) {
        /* 256 entries of red, green, blue; a colour-mapped file without a map is refused with 3. */
        status = IFFControl(handle, IFFCTL_PALETTE, 0, 0, palette);
        if (status != IFF_OK) {
            fprintf(stderr, "read_image: %s: reading the palette failed with status %d\n", argv[1],
                    (int)status);
            (void)IFFClose(handle);
            return 1;
        }
    }
    pixels = malloc(lineBytes * (size_t)info.height);
    if (pixels == NULL) {
        (void)IFFClose(handle);
        return 1;
    }
    /* Lines come in the order the file stores them; bottomUp says the first is the bottom row. */
    for (line = 0; line < info.height; ++line) {
        y = info.bottomUp ? info.height - 1 - line : line;
        status = IFFGetLine(handle, 1, pixels + (size_t)y * lineBytes);
        if (status != IFF_OK) {
            /* 10 when the file ends early: every line before this one is good. */
            fprintf(stderr, "read_image: %s: line %d of %d failed with status %d\n", argv[1], (int)line + 1,
                    (int)info.height, (int)status);
            free(pixels);
            (void)IFFClose(handle);
            return 1;
        }
    }
    status = IFFClose(handle);
    if (status != IFF_OK) {
        free(pixels);
        return 1;
    }

#if defined(_WIN32)
    /* The image is bytes, not text with line ends to translate. */
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
    depth = info.colorType == IFF_COLOR_PALETTE ? 3 : samples;
    printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", (int)info.width,
           (int)info.height, depth, TupleType(depth));
    for (y = 0; y < info.height; ++y) {
        const unsigned char *row = pixels + (size_t)y * lineBytes;
        if (info.colorType == IFF_COLOR_PALETTE) {
            for (x = 0; x < info.width; ++x) {
                fwrite(palette + 3 * row[x], 1, 3, stdout);
            }
        } else {
            fwrite(row, 1, lineBytes, stdout);
        }
    }
    free(pixels);
    return fflush(stdout) == 0 ? 0 : 1;
}
