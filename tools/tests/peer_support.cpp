/*
 * Turns an image file into the pixels an outside decoder sees, and supplies the name and package
 * that a skip message needs. stb_image runs inside the test process when the build has it; the
 * other peers run as programs that leave a Netpbm file in the caller's folder, which ReadPnm then
 * loads. tgatoppm puts colour and alpha in two files, which are joined here. Callers ask HasPeer
 * first, because a peer program that cannot run counts as a test failure here, not as a skip.
 */
#include "peer_support.h"

#include <gtest/gtest.h>

#include "stb_decode.h"

namespace tgaiff::tool::test {

bool HasPeer(Peer peer) {
    switch (peer) {
        case Peer::kPillow:
            return HasPillow();
        case Peer::kMagick:
            return HasMagick();
        case Peer::kStb:
            // Settled when the tests are built, not when they run: installing stb later changes
            // nothing until a rebuild.
            return TGAIFF_TOOL_TESTS_HAVE_STB != 0;
        default:
            return HasNetpbm();
    }
}

const char *PeerName(Peer peer) {
    switch (peer) {
        case Peer::kPillow:
            return "Pillow";
        case Peer::kMagick:
            return "ImageMagick";
        case Peer::kStb:
            return "stb";
        default:
            return "netpbm";
    }
}

const char *PeerPackage(Peer peer) {
    switch (peer) {
        case Peer::kPillow:
            return "Debian package python3-pil";
        case Peer::kMagick:
            return "Debian package imagemagick";
        case Peer::kStb:
            return "Debian package libstb-dev";
        default:
            return "Debian package netpbm";
    }
}

namespace {

#if TGAIFF_TOOL_TESTS_HAVE_STB
// stb_image decodes in this process, top row first.
bool StbDecodes(const fs::path &file, Pixels &pixels) {
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char *decoded = tgaiff_stb_decode(file.c_str(), &width, &height, &channels);
    if (decoded == nullptr) {
        ADD_FAILURE() << "stb cannot decode " << file << ": " << tgaiff_stb_failure();
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.channels = channels;
    pixels.maxValue = 255;
    // Widened before multiplying, so that the product is not worked out in int. The samples are
    // copied because stb's buffer is freed on the next line.
    pixels.samples.assign(decoded, decoded + size_t(width) * size_t(height) * size_t(channels));
    tgaiff_stb_free(decoded);
    return !pixels.samples.empty();
}
#endif

}  // namespace

bool PeerDecodes(Peer peer, const fs::path &file, const std::string &format, const TempFolder &folder,
                 Pixels &pixels) {
#if TGAIFF_TOOL_TESTS_HAVE_STB
    if (peer == Peer::kStb) {
        // stb is built with its TGA reader alone, so another format gives false without a failure
        // message.
        return format == "TGA" && StbDecodes(file, pixels);
    }
#else
    if (peer == Peer::kStb) {
        ADD_FAILURE() << "stb was not found when the tests were built";
        return false;
    }
#endif
    const fs::path decoded = folder / "peer-decoded.pam";
    RunResult result;
    switch (peer) {
        case Peer::kPillow:
            result = RunProgram({kPython, kPillowScript, "decode", file.string(), format, decoded.string()});
            break;
        case Peer::kMagick: {
            // ImageMagick 6 keeps a TGA's rows in stored order and records the
            // origin beside them; -auto-orient puts the top row first. The
            // format is named, as it takes a TGA that starts with 28 00 (a
            // 40-byte ID field) for a bitmap header.
            const std::string named = (format == "PNG" ? "png:" : "tga:") + file.string();
            result = RunProgram({kMagick, named, "-auto-orient", "-depth", "8", "pam:" + decoded.string()});
            break;
        }
        default: {
            const fs::path alpha = folder / "peer-alpha.pgm";
            result = RunProgram({"/usr/bin/tgatoppm", "--alphaout=" + alpha.string(), file.string()}, {}, {},
                                decoded);
            // Leaves the switch for the failure report that the program peers share; success
            // returns from within this case.
            if (result.exitStatus != 0) {
                break;
            }
            // tgatoppm writes an alpha file for every image, all 0 when there is no alpha.
            const TgaHeader header = ReadTgaHeader(file);
            // The remainder treats run-length types like plain ones: 11 % 8 and 3 % 8 are both 3,
            // grey. A 16-bit RGB pixel, type 2 or 10, does not count as having alpha.
            const bool hasAlpha =
                header.pixelDepth == 32 || (header.imageType % 8 == 3 && header.pixelDepth == 16);
            pixels = ReadPnm(decoded);
            if (hasAlpha) {
                const Pixels alphaPixels = ReadPnm(alpha);
                Pixels rgba = AsRgba(pixels);
                // One alpha sample is needed for every four RGBA samples; with another count the
                // loop below could index past the end of `rgba`. Pixel 2 has its alpha at 4 * 2 +
                // 3 = 11.
                if (alphaPixels.samples.size() * 4 != rgba.samples.size()) {
                    ADD_FAILURE() << "tgatoppm's alpha does not match its image";
                    return false;
                }
                for (size_t at = 0; at < alphaPixels.samples.size(); ++at) {
                    rgba.samples[4 * at + 3] = alphaPixels.samples[at];
                }
                pixels = rgba;
            }
            return !pixels.samples.empty();
        }
    }
    if (result.exitStatus != 0) {
        ADD_FAILURE() << PeerName(peer) << " cannot decode " << file << ": " << result.err;
        return false;
    }
    pixels = ReadPnm(decoded);
    return !pixels.samples.empty();
}

}  // namespace tgaiff::tool::test
