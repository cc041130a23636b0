"""Reading: every kind of file against Pillow's own reading, row ranges and blocks against whole
reads, every kind of source, 16-bit sample modes, and every error."""

import io
import os
import pathlib
import re
import subprocess
import sys
import threading

import numpy
import pytest
from numpy.testing import assert_array_equal
from PIL import Image

import tgaiff
from conftest import REPOSITORY, photo, pillow_read
from tga_bytes import raw_packets, tga

CHANNELS = {"L": 1, "LA": 2, "P": 1, "RGB": 3, "RGBA": 4}


def pillow_image(mode, height=23, width=37, seed=1):
    if mode == "P":
        image = Image.fromarray(photo(height, width, 1, seed), "P")
        image.putpalette(photo(256, 3, 1, seed + 1).tobytes())
        return image
    return Image.fromarray(photo(height, width, CHANNELS[mode], seed), mode)


def pillow_file(tmp_path, mode, rle, orientation, id_section=b"", **size):
    path = tmp_path / f"{mode}-{rle}-{orientation}.tga"
    pillow_image(mode, **size).save(path, rle=rle, orientation=orientation, id_section=id_section)
    return path


@pytest.mark.parametrize("orientation", [1, -1])
@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("mode", ["L", "LA", "P", "RGB", "RGBA"])
def test_reads_every_kind_pillow_writes(tmp_path, mode, rle, orientation):
    id_section = b"" if rle else f"{mode} by Pillow".encode()
    path = pillow_file(tmp_path, mode, rle, orientation, id_section)
    pixels = tgaiff.imread(path)
    assert_array_equal(pixels, pillow_read(path))
    with tgaiff.TgaFile(path) as file:
        assert (file.mode, file.compression, file.bottom_up) == (mode, "rle" if rle else None, orientation == -1)
        assert file.shape == pixels.shape
        assert file.header == path.read_bytes()[:18]
        assert file.image_id == id_section
        if mode == "P":
            with Image.open(path) as image:
                assert_array_equal(file.palette, numpy.reshape(image.getpalette(), (-1, 3)))
        else:
            assert file.palette is None
    if mode == "P":
        with Image.open(path) as image:
            assert_array_equal(tgaiff.imread(path, index=True), numpy.asarray(image))


ROWS = [
    slice(None),
    slice(0, 1),
    slice(5, 17),
    slice(22, None),
    slice(-4, None),
    slice(None, None, 3),
    slice(20, 2, -4),
    slice(None, None, -1),
    slice(30, 40),
    range(2, 9, 2),
]


@pytest.mark.parametrize("orientation", [1, -1])
@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("mode", ["P", "RGB"])
def test_row_ranges_and_blocks_give_the_whole_read(tmp_path, mode, rle, orientation):
    path = pillow_file(tmp_path, mode, rle, orientation)
    whole = tgaiff.imread(path)
    for rows in ROWS:
        key = slice(rows.start, rows.stop, rows.step) if isinstance(rows, range) else rows
        assert_array_equal(tgaiff.imread(path, rows=rows), whole[key], err_msg=str(rows))
    with tgaiff.TgaFile(path) as file:
        for block_rows in (1, 4, 23, 100):
            blocks = list(file.iter_rows(block_rows))
            assert all(len(block) == block_rows for block in blocks[:-1])
            assert_array_equal(numpy.concatenate(blocks), whole)
        # One open file read in any order gives the same rows.
        generator = numpy.random.default_rng(5)
        for start in generator.integers(0, 23, 12):
            stop = start + 1 + generator.integers(0, 23 - start)
            assert_array_equal(file.read(slice(start, stop)), whole[start:stop])
        out = numpy.empty_like(whole)
        assert file.read(out=out) is out
        assert_array_equal(out, whole)


class Unseekable(io.RawIOBase):
    """A pipe's behaviour: bytes in pieces of at most 1000, no seeking."""

    def __init__(self, data):
        self.data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        piece = self.data.read(min(len(buffer), 1000))
        buffer[: len(piece)] = piece
        return len(piece)


def sources(path):
    data = path.read_bytes()

    def prefixed():
        file = io.BytesIO(b"junk before the image" + data)
        file.seek(21)
        return file

    return {
        "str": lambda: str(path),
        "Path": lambda: pathlib.Path(path),
        "bytes": lambda: data,
        "bytearray": lambda: bytearray(data),
        "memoryview": lambda: memoryview(data),
        "BytesIO": lambda: io.BytesIO(data),
        "file": lambda: open(path, "rb"),
        "unbuffered file": lambda: open(path, "rb", buffering=0),
        "file object at an offset": prefixed,
        "stream without seeking": lambda: Unseekable(data),
    }


@pytest.mark.parametrize("rle", [False, True])
def test_every_kind_of_source(tmp_path, rle):
    path = pillow_file(tmp_path, "RGBA", rle, -1, height=300, width=500)
    expected = pillow_read(path)
    for name, make in sources(path).items():
        source = make()
        assert_array_equal(tgaiff.imread(source), expected, err_msg=name)
        assert_array_equal(tgaiff.imread(make(), rows=slice(100, 140)), expected[100:140], err_msg=name)
        if hasattr(source, "close"):
            source.close()


def five_bit_file(rle, descriptor=0x20):
    """One row of every 5-bit value: red v, green 31 - v, blue v."""
    values = numpy.arange(32, dtype=numpy.uint16)
    words = (values << 10) | ((31 - values) << 5) | values
    pixels = words.astype("<u2").tobytes()
    return tga(10 if rle else 2, 32, 1, 16, raw_packets(pixels, 2) if rle else pixels, descriptor=descriptor), values


SAMPLES = {
    "unscaled": lambda v: v,
    "shifted": lambda v: v << 3,
    # The top bits of the value repeated below it: 31 gives 251.
    "replicated": lambda v: (v << 3) | (v >> 3),
    # v x 255 / 31 rounded to the nearest: 31 gives 255.
    "scaled": lambda v: (v * 255 + 15) // 31,
}


@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("samples", sorted(SAMPLES))
def test_five_bit_sample_modes(rle, samples):
    data, values = five_bit_file(rle)
    widen = SAMPLES[samples]
    expected = numpy.stack([widen(values), widen(31 - values), widen(values)], axis=-1)[numpy.newaxis]
    assert_array_equal(tgaiff.imread(data, samples=samples), expected.astype(numpy.uint8))


@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("samples", sorted(SAMPLES))
def test_sixteen_bit_pixels_with_an_alpha_bit_come_as_rgba(rle, samples):
    values = numpy.arange(32, dtype=numpy.uint16)
    words = (values % 2 << 15) | (values << 10) | ((31 - values) << 5) | values
    pixels = words.astype("<u2").tobytes()
    # Bottom row first, one attribute bit: two rows, the top one the reverse of the bottom one.
    data = tga(10 if rle else 2, 32, 2, 16, raw_packets(pixels * 2, 2) if rle else pixels * 2, descriptor=0x01)
    widen = SAMPLES[samples]
    bottom = numpy.stack([widen(values), widen(31 - values), widen(values), values % 2 * 255], axis=-1)
    expected = numpy.stack([bottom, bottom]).astype(numpy.uint8)
    with tgaiff.TgaFile(data, samples=samples) as file:
        assert (file.mode, file.shape) == ("RGBA", (2, 32, 4))
        assert_array_equal(file.read(), expected)
        assert_array_equal(file.read(slice(1, None)), expected[1:])
        assert_array_equal(numpy.concatenate(list(file.iter_rows(1))), expected)
    # Without the attribute bit the top bit is no alpha.
    assert tgaiff.imread(data[:17] + b"\x00" + data[18:], samples=samples).shape == (2, 32, 3)


def test_an_image_id_field_cut_short_is_the_end_of_the_file():
    data = tga(3, 4, 2, 8, bytes(8), image_id=b"x" * 40)
    with pytest.raises(tgaiff.TruncatedError, match="the file ends before line 1 of 2") as caught:
        tgaiff.TgaFile(data[:30])
    assert caught.value.line == 0
    with tgaiff.TgaFile(data) as file:
        assert file.image_id == b"x" * 40


@pytest.mark.parametrize("rle", [False, True])
def test_five_bit_raw_samples_are_the_file_bytes(rle):
    data, values = five_bit_file(rle)
    words = (values << 10) | ((31 - values) << 5) | values
    raw = tgaiff.imread(data, samples="raw")
    assert raw.shape == (1, 32, 2)
    assert_array_equal(raw.reshape(-1).view("<u2"), words)


def cut(data, keep):
    return data[:keep]


@pytest.mark.parametrize(
    "kind, rle, orientation, missing",
    [
        ("RGB", False, 1, 10),
        ("RGB", False, -1, 10),
        ("RGB", True, 1, None),
        ("RGB", True, -1, None),
        ("L", False, -1, 0),
    ],
)
def test_a_cut_file_names_its_first_missing_line(tmp_path, kind, rle, orientation, missing):
    path = pillow_file(tmp_path, kind, rle, orientation)
    data = path.read_bytes()
    whole = tgaiff.imread(path)
    row_bytes = whole[0].nbytes
    # An uncompressed file cut inside a row; a run-length one cut at its middle.
    keep = 18 + row_bytes * missing + row_bytes // 2 if missing is not None else (18 + len(data)) // 2
    for source in (data[:keep], io.BytesIO(data[:keep])):
        with pytest.raises(tgaiff.TruncatedError) as caught:
            tgaiff.imread(source)
        error = caught.value
        assert error.status == 10
        if missing is not None:
            assert error.line == missing
        assert re.fullmatch(r".*: the file ends before line (\d+) of 23", str(error))
        assert str(error).endswith(f"line {error.line + 1} of 23")
    # The rows before the cut read, and a range beyond it reports the same line.
    with tgaiff.TgaFile(data[:keep]) as file:
        stored_before = range(error.line)
        rows = [22 - line if orientation == -1 else line for line in stored_before]
        if rows:
            got = file.read(slice(min(rows), max(rows) + 1))
            assert_array_equal(got, whole[min(rows) : max(rows) + 1])


class Failing(io.BytesIO):
    def __init__(self, data, error, after):
        super().__init__(data)
        self.error = error
        self.after = after

    def readinto(self, buffer):
        if self.tell() >= self.after:
            raise self.error
        return super().readinto(buffer)


def test_a_file_object_that_fails_gives_its_exception_as_the_cause(tmp_path):
    data = pillow_file(tmp_path, "RGB", True, 1).read_bytes()
    with pytest.raises(tgaiff.TgaError) as caught:
        tgaiff.imread(Failing(data, RuntimeError("the disk is gone"), 100))
    assert not isinstance(caught.value, tgaiff.TruncatedError)
    assert isinstance(caught.value.__cause__, RuntimeError)
    assert "the disk is gone" in str(caught.value)
    with pytest.raises(KeyboardInterrupt):
        tgaiff.imread(Failing(data, KeyboardInterrupt(), 100))


@pytest.mark.parametrize(
    "source, error, status",
    [
        (b"", tgaiff.TruncatedError, 10),
        (b"P6\n4 4\n255\n" + bytes(48), tgaiff.TgaError, 7),
        (tga(2, 0, 4, 24), tgaiff.TgaError, 7),
        (tga(5, 4, 4, 24, bytes(48)), tgaiff.TgaError, 7),
        (tga(3, 4, 4, 1, bytes(2)), tgaiff.TgaError, 7),
    ],
    ids=["empty", "not a TGA file", "no width", "unknown type", "one bit a pixel"],
)
def test_files_refused_at_open(source, error, status):
    with pytest.raises(error) as caught:
        tgaiff.imread(source)
    assert caught.value.status == status
    assert str(caught.value).startswith("<bytes>: opening for reading: ")


def test_a_missing_file_says_so(tmp_path):
    path = tmp_path / "missing.tga"
    with pytest.raises(tgaiff.TgaError) as caught:
        tgaiff.imread(path)
    assert caught.value.errno == 2 and caught.value.status == 8
    assert str(caught.value) == f"{path}: opening for reading: No such file or directory"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda data: tgaiff.imread(42), TypeError),
        (lambda data: tgaiff.imread(data, rows=[1, 2]), TypeError),
        (lambda data: tgaiff.imread(data, rows=slice(0, 4, 0)), ValueError),
        (lambda data: tgaiff.imread(data, samples="loud"), ValueError),
        (lambda data: tgaiff.TgaFile(data).read(out=numpy.empty((4, 4), numpy.uint8)), ValueError),
        (lambda data: tgaiff.TgaFile(data).read(out=numpy.empty((23, 37, 3), numpy.float32)), TypeError),
        (lambda data: list(tgaiff.TgaFile(data).iter_rows(0)), ValueError),
    ],
)
def test_wrong_arguments(tmp_path, call, error):
    data = pillow_file(tmp_path, "RGB", False, 1).read_bytes()
    with pytest.raises(error):
        call(data)


def test_a_closed_file_refuses_to_read(tmp_path):
    file = tgaiff.TgaFile(pillow_file(tmp_path, "L", True, 1))
    file.close()
    file.close()
    with pytest.raises(ValueError, match="closed"):
        file.read()


def test_threads_read_at_once(tmp_path):
    paths = [pillow_file(tmp_path, mode, True, -1, height=200, width=300, seed=seed)
             for seed, mode in enumerate(["L", "RGB", "RGBA", "P"] * 2)]
    expected = [pillow_read(path) for path in paths]
    results = [None] * len(paths)

    def work(slot):
        for _ in range(5):
            results[slot] = tgaiff.imread(paths[slot] if slot % 2 else paths[slot].read_bytes())

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(len(paths))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for got, want in zip(results, expected):
        assert_array_equal(got, want)


HOSTILE = r"""
import glob, io, sys
import tgaiff, tgaiff.pillow
from PIL import Image
tgaiff.pillow.register()
files = sorted(glob.glob(sys.argv[1] + "/*/*"))
reads = loads = 0
for name in files:
    data = open(name, "rb").read()
    variants = [data[:keep] for keep in range(len(data) + 1)]
    variants += [data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:] for at in range(len(data))]
    for variant in variants:
        for index in (False, True):
            try:
                with tgaiff.TgaFile(variant) as file:
                    pixels = file.read(index=index)
                    assert pixels.shape[:2] == (file.height, file.width)
                    file.read(slice(None, None, -7))
                reads += 1
            except tgaiff.TgaError:
                pass
        # The same bytes through Pillow, which offers them to its other plug-ins where tgaiff refuses them.
        try:
            with Image.open(io.BytesIO(variant)) as image:
                image.load()
            loads += 1
        except OSError:
            pass
print(len(files), reads, loads)
"""


def test_hostile_input_gives_errors_never_a_crash_or_a_hang():
    corpus = os.path.join(REPOSITORY, "fuzz", "corpus")
    # A crash or a hang of the interpreter shows in a process of its own.
    done = subprocess.run([sys.executable, "-c", HOSTILE, corpus], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    files, reads, loads = map(int, done.stdout.split())
    assert files >= 40 and reads > 1000 and loads > 500


def test_the_binding_declares_the_header_s_values():
    header = open(os.path.join(REPOSITORY, "include", "tgaiff.h")).read()
    declared = dict(re.findall(r"^#define (IFF\w+)\s+(0x[0-9A-Fa-f]+|\d+)", header, re.MULTILINE))
    declared.update(re.findall(r"^#define (IFFCTL_QUERY)\s*\\\s*(0x[0-9A-Fa-f]+)", header, re.MULTILINE))
    ours = {name: getattr(tgaiff._binding.lib, name) for name in dir(tgaiff._binding.lib) if name.startswith("IFF")}
    constants = {name: value for name, value in ours.items() if isinstance(value, int)}
    assert constants and all(int(declared[name], 0) == value for name, value in constants.items())
    assert tgaiff._binding.ffi.sizeof("IFFImageInfo") == 28


def test_a_library_that_does_not_load_is_named():
    environment = dict(os.environ, TGAIFF_LIBRARY="/nowhere/libtgaiff.so.0")
    done = subprocess.run([sys.executable, "-c", "import tgaiff"], capture_output=True, text=True, env=environment)
    assert done.returncode != 0
    assert "tried: /nowhere/libtgaiff.so.0" in done.stderr and "TGAIFF_LIBRARY" in done.stderr


@pytest.mark.parametrize("kind", ["bytes", "file object at an offset"])
def test_the_callbacks_seek_from_every_origin(kind):
    data = bytes(range(200))
    if kind == "bytes":
        stream = tgaiff._streams.stream_for(data)
    else:
        file = io.BytesIO(b"x" * 50 + data)
        file.seek(50)
        stream = tgaiff._streams.stream_for(file)
    # From the start, from where it stands, from the end; an origin it does not know, and a place before
    # the start, fail and leave it where it was.
    assert [stream.seek(10, 0), stream.seek(5, 1), stream.seek(-20, 2), stream.seek(0, 3), stream.seek(-500, 1)] == [
        10, 15, 180, -1, -1]
    buffer = tgaiff._binding.ffi.new("uint8_t[]", 30)
    assert stream.read_into(buffer, 30) == 20
    assert bytes(buffer)[:20] == data[180:]


def test_a_file_object_reaches_rows_beyond_4_gib(tmp_path):
    # A sparse file: 65535 x 16400 RGBA pixels, top row first, 4.3 GB of which only the header and three
    # rows are written.
    width, height = 65535, 16400
    row_bytes = width * 4
    marked = {8200: 0x11, 16390: 0x22, height - 1: 0x33}
    path = tmp_path / "sparse.tga"
    with open(path, "wb") as file:
        file.write(tga(2, width, height, 32, descriptor=0x28))
        file.truncate(18 + row_bytes * height)
        for row, value in marked.items():
            file.seek(18 + row * row_bytes)
            file.write(bytes([value]) * row_bytes)
    assert 18 + 8199 * row_bytes > 2**31 and 18 + 16390 * row_bytes > 2**32
    with open(path, "rb") as file:
        for row, value in marked.items():
            got = tgaiff.imread(file, rows=slice(row - 1, row + 1))
            assert not got[0].any() and (got[1] == value).all(), row
            file.seek(0)
        with tgaiff.TgaFile(file) as opened:
            assert (opened.read(slice(height - 1, height - 3, -1))[0] == 0x33).all()


@pytest.mark.parametrize("rle", [False, True])
def test_stored_blocks_read_ahead_stop_early_and_stop_at_a_cut(tmp_path, rle):
    path = pillow_file(tmp_path, "RGB", rle, -1, height=300, width=50)
    data = path.read_bytes()
    whole = tgaiff.imread(path)
    stored = whole[::-1].reshape(300, -1)
    # Ten rows a block: thirty blocks, read ahead on a thread.
    block_bytes = 10 * 150
    with tgaiff.TgaFile(data) as file:
        blocks = [block.copy() for block in file.stored_blocks(block_bytes)]
        assert [len(block) for block in blocks] == [10] * 30
        assert_array_equal(numpy.concatenate(blocks), stored)
        for block in file.stored_blocks(block_bytes):
            break
        # The reader thread has let the handle go: it reads on.
        assert_array_equal(file.read(), whole)
    with tgaiff.TgaFile(data[: len(data) // 2]) as file:
        got = []
        with pytest.raises(tgaiff.TruncatedError) as caught:
            for block in file.stored_blocks(block_bytes):
                got.append(block.copy())
        arrived = numpy.concatenate(got + [caught.value.arrived])
        assert len(arrived) == caught.value.line > 100
        assert_array_equal(arrived, stored[: len(arrived)])


@pytest.mark.parametrize("orientation", [1, -1])
def test_a_row_index_lets_another_file_start_at_any_row(tmp_path, orientation):
    path = pillow_file(tmp_path, "RGB", True, orientation, height=300, width=70)
    whole = tgaiff.imread(path)
    with tgaiff.TgaFile(path) as file:
        index = file.row_index()
    assert isinstance(index, bytes) and len(index) > 300
    generator = numpy.random.default_rng(8)
    with tgaiff.TgaFile(path.read_bytes()) as file:
        file.adopt_index(index)
        for start in generator.integers(0, 300, 25):
            stop = start + 1 + generator.integers(0, min(40, 300 - start))
            assert_array_equal(file.read(slice(start, stop)), whole[start:stop])
    # An index of another file, or a damaged one, is refused and changes nothing.
    (tmp_path / "other").mkdir()
    other = pillow_file(tmp_path / "other", "RGB", True, orientation, height=301, width=70)
    damaged = index[:60] + bytes([index[60] ^ 1]) + index[61:]
    with tgaiff.TgaFile(other) as file:
        with pytest.raises(tgaiff.TgaError):
            file.adopt_index(index)
    with tgaiff.TgaFile(path) as file:
        with pytest.raises(tgaiff.TgaError) as caught:
            file.adopt_index(damaged)
        assert caught.value.status == 6
        assert_array_equal(file.read(slice(200, 210)), whole[200:210])
        with pytest.raises(TypeError):
            file.adopt_index("text")
    assert tgaiff.TgaFile(pillow_file(tmp_path, "RGB", False, orientation)).row_index() is None
