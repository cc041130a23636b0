"""A 20000 x 20000 RGB image streamed out with TgaWriter and a row range read back, in a process of its
own so that its peak memory is its own."""

import subprocess
import sys

STREAM = r"""
import resource, sys
import numpy
import tgaiff

path, side, block_rows = sys.argv[1], 20000, 64
start, count = 15000, 64


def rows(first, number):
    # Each row one colour from its number, and a white pixel that walks along the rows.
    numbers = numpy.arange(first, first + number)
    block = numpy.empty((number, side, 3), numpy.uint8)
    block[..., 0] = (numbers % 256)[:, None]
    block[..., 1] = (numbers // 256 % 256)[:, None]
    block[..., 2] = 0x5A
    block[numpy.arange(number), numbers % side] = 255
    return block


rows(0, block_rows)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
with tgaiff.TgaWriter(path, (side, side, 3), compression="rle", packets="compact") as writer:
    for first in range(0, side, block_rows):
        writer.write_rows(rows(first, min(block_rows, side - first)))
back = tgaiff.imread(path, rows=slice(start, start + count))
assert (back == rows(start, count)).all()
with tgaiff.TgaFile(path) as file:
    assert file.shape == (side, side, 3)
    last = file.read(slice(side - 2, side))
assert (last == rows(side - 2, 2)).all()
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(grown // 1024)
"""


def test_a_20000_square_image_streams_out_in_a_few_rows_of_memory(tmp_path):
    path = tmp_path / "large.tga"
    done = subprocess.run([sys.executable, "-c", STREAM, str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    grown_mib = int(done.stdout)
    assert grown_mib < 100, f"the process grew by {grown_mib} MiB"
    # Every row of the image is in the file, compressed: about 3 bytes of packets a pixel run.
    assert 0 < path.stat().st_size < 20000 * 20000 * 3
    path.unlink()
