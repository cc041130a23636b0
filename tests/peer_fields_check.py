"""Opens TGA files written by the plug-in with the file's own fields set
(image ID, bottom-up rows, colour maps of their own length, grey with alpha)
in Pillow and ImageMagick and compares what each decodes.

Arguments come in groups of five: the TGA file, a file of the expected
pixels as red, green, blue, alpha bytes with the top row first, the width,
the height, and a file of the expected image ID bytes. Pillow must report
the ID as `id_section` (absent when empty) and `orientation` as 1 for a file
stored top row first and -1 for one stored bottom row first, as the
header's descriptor says. ImageMagick is skipped when /usr/bin/convert is
missing, and for grey with alpha: ImageMagick 6 reads every 16-bit pixel as
5-bit red, green and blue, grey ones too. Exits 0 when every file matches,
1 otherwise.
"""
import os
import subprocess
import sys

from PIL import Image

MAGICK = "/usr/bin/convert"


def first_difference(tga, who, pixels, expected):
    if pixels == expected:
        return None
    if len(pixels) != len(expected):
        return f"{tga}: {who} gives {len(pixels)} bytes of pixels, expected {len(expected)}"
    first = next(i for i in range(len(expected)) if pixels[i] != expected[i])
    return f"{tga}: {who} differs first at pixel {first // 4}: {pixels[first]} instead of {expected[first]}"


def check(tga, expected_path, width, height, id_path):
    with open(expected_path, "rb") as expected_file:
        expected = expected_file.read()
    with open(id_path, "rb") as id_file:
        image_id = id_file.read()
    with open(tga, "rb") as tga_file:
        header = tga_file.read(18)
    orientation = 1 if header[17] & 0x20 else -1
    grey_alpha = header[2] in (3, 11) and header[16] == 16
    failures = []
    with Image.open(tga) as image:
        if image.format != "TGA" or image.size != (width, height):
            return [f"{tga}: Pillow reads {image.format} {image.size}"]
        if image.info.get("orientation") != orientation:
            failures.append(f"{tga}: Pillow's orientation {image.info.get('orientation')}, expected {orientation}")
        if image.info.get("id_section", b"") != image_id or ("id_section" in image.info) != bool(image_id):
            failures.append(f"{tga}: Pillow's id_section {image.info.get('id_section')!r}, expected {image_id!r}")
        failures.append(first_difference(tga, "Pillow", image.convert("RGBA").tobytes(), expected))
    if os.path.exists(MAGICK) and not grey_alpha:
        # ImageMagick 6 keeps the stored row order beside the origin; -auto-orient puts the top row first.
        # The format is named: ImageMagick takes a file whose first bytes are 28 00 (an ID field of 40
        # bytes, no map) for a Windows bitmap's header.
        decoded = subprocess.run([MAGICK, "tga:" + tga, "-auto-orient", "-depth", "8", "rgba:-"],
                                 capture_output=True, check=False)
        if decoded.returncode != 0:
            failures.append(f"{tga}: ImageMagick fails: {decoded.stderr.decode(errors='replace')}")
        else:
            failures.append(first_difference(tga, "ImageMagick", decoded.stdout, expected))
    return [failure for failure in failures if failure]


def main(arguments):
    failures = []
    for at in range(0, len(arguments), 5):
        tga, expected, width, height, image_id = arguments[at:at + 5]
        failures += check(tga, expected, int(width), int(height), image_id)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
