/* A C face of stb_image for the C++ tests: the pixels of a TGA file, top
 * row first, in as many channels as the file holds. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned char *tgaiff_stb_decode(const char *path, int *width, int *height, int *channels);
void tgaiff_stb_free(unsigned char *pixels);
const char *tgaiff_stb_failure(void);

#ifdef __cplusplus
}
#endif
