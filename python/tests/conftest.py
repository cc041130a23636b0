"""Shared fixtures: the package from this tree, images made in code, and Pillow's own TGA code as the
reference reader and writer (tgaiff.pillow takes its place only inside the tests that ask for it)."""

import os
import sys

import numpy
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(HERE)
REPOSITORY = os.path.dirname(PACKAGE_ROOT)
sys.path.insert(0, PACKAGE_ROOT)
# Worker processes (dask's cluster, the memory test) import the package from the same tree.
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [PACKAGE_ROOT, os.environ.get("PYTHONPATH")]))

from PIL import Image, TgaImagePlugin  # noqa: E402

_PILLOW_TGA = {"open": Image.OPEN["TGA"], "save": Image.SAVE["TGA"], "mime": Image.MIME["TGA"]}


def restore_pillow_tga():
    Image.OPEN["TGA"] = _PILLOW_TGA["open"]
    Image.SAVE["TGA"] = _PILLOW_TGA["save"]
    Image.MIME["TGA"] = _PILLOW_TGA["mime"]
    Image.EXTENSION[".tga"] = "TGA"


def photo(height, width, channels, seed=1):
    """Noise with some runs in it: neighbours that are equal, and neighbours that differ in one byte."""
    generator = numpy.random.default_rng(seed)
    shape = (height, width) if channels == 1 else (height, width, channels)
    image = generator.integers(0, 256, shape, dtype=numpy.uint8)
    image[:, width // 3 : width // 2] = image[:, width // 3 : width // 3 + 1]
    image[height // 2 :, ::5] = 7
    return image


@pytest.fixture(autouse=True)
def pillow_own_tga():
    """Every test starts and ends with Pillow's own TGA code in place."""
    restore_pillow_tga()
    yield
    restore_pillow_tga()


def pillow_read(path):
    """The pixels Pillow's own TGA code reads, as the array imread gives."""
    with TgaImagePlugin.TgaImageFile(path) as image:
        if image.mode == "P":
            image = image.convert("RGB")
        return numpy.asarray(image)
