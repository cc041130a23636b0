"""The Python side of bench/batch.sh: makes the benchmark's PNG files, and
converts a folder of files with Pillow, one file after another in this one
process, as a Python asset pipeline would. Run by bench/batch.sh with
Debian's own /usr/bin/python3; never run by the tests.

Usage:
  batch_peers.py make COUNT SIZE FOLDER    writes COUNT PNG files of SIZE x SIZE
  batch_peers.py convert IN OUT FORMAT     every file of IN into OUT as tga (run-length) or png
"""

import os
import sys

import numpy
from PIL import Image


def texture(random, size):
    """An RGB picture like a game texture: a gradient, flat shapes, a noisy patch."""
    ys, xs = numpy.mgrid[0:size, 0:size]
    base = random.integers(0, 256, 3)
    slope = random.integers(-2, 3, (2, 3))
    pixels = (base + xs[..., None] * slope[0] // 4 + ys[..., None] * slope[1] // 4) % 256
    for _ in range(int(random.integers(4, 12))):
        x0, y0 = random.integers(0, size, 2)
        w, h = random.integers(8, size // 2, 2)
        pixels[y0 : y0 + h, x0 : x0 + w] = random.integers(0, 256, 3)
    n = size // 4
    x0, y0 = random.integers(0, size - n, 2)
    pixels[y0 : y0 + n, x0 : x0 + n] = random.integers(0, 256, (n, n, 3))
    return pixels.astype(numpy.uint8)


def make(count, size, folder):
    random = numpy.random.default_rng(20)
    os.makedirs(folder, exist_ok=True)
    for at in range(count):
        Image.fromarray(texture(random, size), "RGB").save(os.path.join(folder, f"tex-{at:05d}.png"))


def convert(source, target, form):
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        stem = os.path.splitext(name)[0]
        with Image.open(os.path.join(source, name)) as image:
            if form == "tga":
                image.save(os.path.join(target, stem + ".tga"), compression="tga_rle")
            else:
                image.save(os.path.join(target, stem + ".png"))


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "make":
        make(int(arguments[1]), int(arguments[2]), arguments[3])
    elif len(arguments) == 4 and arguments[0] == "convert" and arguments[3] in ("tga", "png"):
        convert(arguments[1], arguments[2], arguments[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
