/* A program built against the installed plug-in: it links the library and
 * reads a TGA file through it, printing its size and the sum of its bytes. */
#include <stdio.h>
#include <stdlib.h>

#include <tgaiff.h>

int main(int argc, char **argv) {
    IFFImageInfo info = {0};
    int32_t handle;
    int16_t lineBytes = 0;
    unsigned char *line;
    unsigned long sum = 0;
    int32_t y;
    if (argc != 2) {
        return 2;
    }
    handle = IFFOpen(argv[1], IFF_OPEN_READ, &info);
    if (handle <= 0) {
        fprintf(stderr, "IFFOpen: %d\n", (int)-handle);
        return 1;
    }
    if (IFFControl(handle, IFFCTL_LINEBYTES, 0, 0, &lineBytes) != IFF_OK || lineBytes <= 0) {
        return 1;
    }
    line = malloc((size_t)lineBytes);
    for (y = 0; y < info.height; ++y) {
        int16_t at;
        if (line == NULL || IFFGetLine(handle, 1, line) != IFF_OK) {
            return 1;
        }
        for (at = 0; at < lineBytes; ++at) {
            sum += line[at];
        }
    }
    free(line);
    printf("%d x %d, sum %lu\n", (int)info.width, (int)info.height, sum);
    return IFFClose(handle) == IFF_OK ? 0 : 1;
}
