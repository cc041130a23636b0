/* stb_image's TGA reader, a peer that decodes the files the tool writes. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

#include "stb_decode.h"

unsigned char *tgaiff_stb_decode(const char *path, int *width, int *height, int *channels) {
    return stbi_load(path, width, height, channels, 0);
}

void tgaiff_stb_free(unsigned char *pixels) {
    stbi_image_free(pixels);
}

const char *tgaiff_stb_failure(void) {
    return stbi_failure_reason();
}
