/* stb_image's TGA reader and stb_image_write's TGA writer, the peers the
 * benchmark measures the plug-in against. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include <stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
