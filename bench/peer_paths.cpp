/*
 * Wraps stb's image reader and writer as paths to be measured, from memory and from disk. The two
 * size-only decoders free the pixels at once and return the decoded byte count, with 0 for
 * failure, while StbDecodeImage keeps a copy. The encoders set stb's global write options before
 * each call, so they must not run at the same time on several threads.
 */
#include "peer_paths.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

namespace tgaiff::bench {

namespace {

// stb hands over the encoded file in pieces; each is added at the end of the vector passed as
// context.
void Append(void *context, void *data, int size) {
    auto &out = *static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    out.insert(out.end(), bytes, bytes + size);
}

}  // namespace

size_t StbDecode(const std::vector<uint8_t> &file) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 0 asks for the channels the file itself has, with no conversion.
    stbi_uc *pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 0);
    if (pixels == nullptr) {
        return 0;
    }
    stbi_image_free(pixels);
    // The cast comes first so that the whole product is computed in size_t: 640 x 480 x 3 gives
    // 921600.
    return static_cast<size_t>(width) * height * channels;
}

size_t StbDecodeFile(const char *path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc *pixels = stbi_load(path, &width, &height, &channels, 0);
    if (pixels == nullptr) {
        return 0;
    }
    stbi_image_free(pixels);
    return static_cast<size_t>(width) * height * channels;
}

HostImage StbDecodeImage(const std::vector<uint8_t> &file) {
    HostImage image;
    int channels = 0;
    stbi_uc *pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &image.width,
                                            &image.height, &channels, 0);
    if (pixels != nullptr) {
        image.pixelBytes = channels;
        // The copy lets the image own its pixels, as stb's buffer must go back through
        // stbi_image_free. When decoding fails, `pixels` is not filled.
        image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * channels);
        stbi_image_free(pixels);
    }
    return image;
}

bool StbEncode(const HostImage &image, bool rle, std::vector<uint8_t> &out) {
    // Append only adds, so bytes left from an earlier call must go first.
    out.clear();
    stbi_write_tga_with_rle = rle ? 1 : 0;
    // Top row first; stb then marks the file bottom-up all the same.
    stbi_flip_vertically_on_write(1);
    return stbi_write_tga_to_func(Append, &out, image.width, image.height, image.pixelBytes,
                                  image.pixels.data()) != 0;
}

bool StbEncodeToFile(const HostImage &image, bool rle, const char *path) {
    // Both options outlast a call, so they are set again here instead of relying on what StbEncode
    // left.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    stbi_flip_vertically_on_write(1);
    return stbi_write_tga(path, image.width, image.height, image.pixelBytes, image.pixels.data()) != 0;
}

}  // namespace tgaiff::bench
