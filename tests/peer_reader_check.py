"""Opens TGA files written by the plug-in with Pillow and compares their pixels.

Arguments come in groups of six: the TGA file, a file of the expected
samples (top row first), the width, the height, the bits each expected
sample keeps (8, or 5 for 16-bit pixels, whose samples are compared in their
top five bits after Pillow's widening), and the samples a pixel: RGB, RGBA
for red, green, blue, alpha, or LA for grey and alpha, which Pillow must
read as its mode LA.
Exits 0 when every file matches, 1 otherwise.
"""
import sys

from PIL import Image


def check(tga, expected_path, width, height, bits, mode):
    with Image.open(tga) as image:
        if image.format != "TGA":
            return f"{tga}: read as {image.format}"
        if image.size != (width, height):
            return f"{tga}: size {image.size}, expected {(width, height)}"
        if mode in ("RGBA", "LA") and image.mode != mode:
            return f"{tga}: read as mode {image.mode}, expected {mode}"
        pixels = image.convert(mode).tobytes()
    if bits == 5:
        pixels = bytes(value >> 3 for value in pixels)
    with open(expected_path, "rb") as expected_file:
        expected = expected_file.read()
    if pixels != expected:
        if len(pixels) != len(expected):
            return f"{tga}: {len(pixels)} bytes of pixels, expected {len(expected)}"
        first = next(i for i in range(len(expected)) if pixels[i] != expected[i])
        return (f"{tga}: first difference at byte {first} (pixel {first // len(mode)}): "
                f"{pixels[first]} instead of {expected[first]}")
    return None


def main(arguments):
    failures = []
    for at in range(0, len(arguments), 6):
        tga, expected, width, height, bits, mode = arguments[at:at + 6]
        failure = check(tga, expected, int(width), int(height), int(bits), mode)
        if failure:
            failures.append(failure)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
