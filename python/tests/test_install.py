"""The package installs offline from the source tree with Debian's setuptools, and works installed."""

import os
import shutil
import subprocess
import sys

from conftest import PACKAGE_ROOT

USE = """
import numpy, tgaiff, tgaiff.pillow, tgaiff.dask
assert tgaiff.__file__.startswith(%r)
pixels = numpy.arange(60, dtype=numpy.uint8).reshape(4, 5, 3)
tgaiff.imwrite(%r, pixels, compression="rle")
assert (tgaiff.imread(%r) == pixels).all()
"""


def test_pip_installs_the_source_tree_offline(tmp_path):
    # A copy, since setuptools builds in the folder it is given.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_ROOT, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info", "build"))
    environment = tmp_path / "environment"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", environment], check=True)
    python = str(environment / "bin" / "python")
    clean = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    installed = subprocess.run(
        [sys.executable, "-m", "pip", "--python", python, "install", "--no-build-isolation", "--no-index", str(source)],
        capture_output=True, text=True, env=clean,
    )
    assert installed.returncode == 0, installed.stdout + installed.stderr
    image = str(tmp_path / "image.tga")
    used = subprocess.run(
        [python, "-c", USE % (str(environment), image, image)], capture_output=True, text=True, env=clean, cwd=tmp_path
    )
    assert used.returncode == 0, used.stderr
