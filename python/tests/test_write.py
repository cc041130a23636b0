"""Writing: round trips of every mode and option read back by Pillow's own TGA code and by imread,
streamed rows against whole writes, and every refusal before a file is made."""

import io

import numpy
import pytest
from numpy.testing import assert_array_equal
from PIL import Image

import tgaiff
from conftest import photo, pillow_read

PALETTE = photo(256, 3, 1, seed=9)


def image_of(mode, height=29, width=41, seed=3):
    channels = {"L": 1, "P": 1, "RGB": 3, "RGBA": 4}[mode]
    return photo(height, width, channels, seed)


@pytest.mark.parametrize("packets", ["standard", "compact"])
@pytest.mark.parametrize("compression", [None, "rle"])
@pytest.mark.parametrize("mode", ["L", "P", "RGB", "RGBA"])
def test_round_trips_read_back_by_pillow(tmp_path, mode, compression, packets):
    pixels = image_of(mode)
    palette = PALETTE if mode == "P" else None
    path = tmp_path / "out.tga"
    tgaiff.imwrite(path, pixels, compression=compression, packets=packets, palette=palette)
    expected = PALETTE[pixels] if mode == "P" else pixels
    assert_array_equal(pillow_read(path), expected)
    assert_array_equal(tgaiff.imread(path), expected)
    with Image.open(path) as image:
        assert image.mode == mode
        assert ("compression" in image.info) == (compression == "rle")
        assert image.info["orientation"] == 1
    if mode == "P":
        assert_array_equal(tgaiff.imread(path, index=True), pixels)


OPTIONS = [
    {"bottom_up": True},
    {"image_id": b"\x00an ID\xff"},
    {"image_id": bytes(range(255)), "bottom_up": True},
]


@pytest.mark.parametrize("options", OPTIONS)
@pytest.mark.parametrize("compression", [None, "rle"])
@pytest.mark.parametrize("mode", ["L", "LA", "P", "RGB", "RGBA"])
def test_options_read_back_by_pillow(tmp_path, mode, compression, options):
    pixels = photo(29, 41, {"L": 1, "LA": 2, "P": 1, "RGB": 3, "RGBA": 4}[mode], seed=5)
    palette = PALETTE[:7] if mode == "P" else None
    if mode == "P":
        pixels %= 7
    path = tmp_path / "out.tga"
    tgaiff.imwrite(path, pixels, compression=compression, palette=palette, **options)
    expected = PALETTE[pixels] if mode == "P" else pixels
    assert_array_equal(pillow_read(path), expected)
    assert_array_equal(tgaiff.imread(path), expected)
    with Image.open(path) as image:
        assert image.mode == mode
        assert image.info["orientation"] == (-1 if options.get("bottom_up") else 1)
        assert image.info.get("id_section", b"") == options.get("image_id", b"")
        if mode == "P":
            assert image.getpalette() == palette.reshape(-1).tolist()
    with tgaiff.TgaFile(path) as file:
        assert file.bottom_up == options.get("bottom_up", False)
        assert file.image_id == options.get("image_id", b"")
        assert file.header == path.read_bytes()[:18]
        if mode == "P":
            assert_array_equal(file.palette, palette)


@pytest.mark.parametrize("compression", [None, "rle"])
def test_a_bottom_up_writer_takes_the_bottom_row_first(tmp_path, compression):
    pixels = image_of("RGB", 12, 9)
    path = tmp_path / "out.tga"
    with tgaiff.TgaWriter(path, pixels.shape, compression=compression, bottom_up=True) as writer:
        for first in range(0, 12, 5):
            writer.write_rows(pixels[::-1][first : first + 5])
    assert_array_equal(tgaiff.imread(path), pixels)
    assert_array_equal(pillow_read(path), pixels)
    imwritten = tmp_path / "imwrite.tga"
    tgaiff.imwrite(imwritten, pixels, compression=compression, bottom_up=True)
    assert imwritten.read_bytes() == path.read_bytes()


@pytest.mark.parametrize("entries", [1, 2, 16, 255, 256])
def test_palettes_of_their_own_length(tmp_path, entries):
    indices = (numpy.arange(60, dtype=numpy.uint16).reshape(6, 10) * 7 % entries).astype(numpy.uint8)
    path = tmp_path / "out.tga"
    tgaiff.imwrite(path, indices, palette=PALETTE[:entries], compression="rle")
    header = path.read_bytes()[:18]
    assert (header[1], header[5] | header[6] << 8, header[7]) == (1, entries, 24)
    with Image.open(path) as image:
        assert image.getpalette() == PALETTE[:entries].reshape(-1).tolist()
        assert_array_equal(numpy.asarray(image), indices)


@pytest.mark.parametrize("packets", ["standard", "compact"])
@pytest.mark.parametrize("compression", [None, "rle"])
def test_grey_with_alpha_reads_back_by_pillow(tmp_path, compression, packets):
    pixels = photo(29, 41, 2, seed=6)
    path = tmp_path / "out.tga"
    tgaiff.imwrite(path, pixels, compression=compression, packets=packets)
    with Image.open(path) as image:
        assert image.mode == "LA"
        assert_array_equal(numpy.asarray(image), pixels)


def test_compact_packets_give_files_no_larger(tmp_path):
    for pixels in (image_of("RGB", 64, 300), numpy.zeros((64, 300, 3), numpy.uint8), image_of("L", 64, 300)):
        sizes = {}
        for packets in ("standard", "compact"):
            target = io.BytesIO()
            tgaiff.imwrite(target, pixels, compression="rle", packets=packets)
            sizes[packets] = len(target.getvalue())
            assert_array_equal(tgaiff.imread(target.getvalue()), pixels)
        # At most one header byte for each 128 pixels beyond the raw rows.
        assert sizes["compact"] <= sizes["standard"]
        assert sizes["compact"] <= 18 + pixels.nbytes + len(pixels) * -(-pixels.shape[1] // 128)


@pytest.mark.parametrize("compression", [None, "rle"])
def test_rows_streamed_in_any_blocks_give_the_file_imwrite_gives(tmp_path, compression):
    pixels = image_of("RGBA", 100, 77)
    whole = tmp_path / "whole.tga"
    tgaiff.imwrite(whole, pixels, compression=compression)
    streamed = io.BytesIO()
    generator = numpy.random.default_rng(2)
    with tgaiff.TgaWriter(streamed, pixels.shape, compression=compression) as writer:
        row = 0
        while row < len(pixels):
            count = int(generator.integers(0, 9))
            writer.write_rows(pixels[row : row + count])
            row += count
        assert writer.rows_written == 100
    assert streamed.getvalue() == whole.read_bytes()


def test_arrays_of_any_layout(tmp_path):
    pixels = image_of("RGB", 30, 40)
    for name, view in {
        "Fortran order": numpy.asfortranarray(pixels),
        "every other column": numpy.repeat(pixels, 2, axis=1)[:, ::2],
        "upside down": pixels[::-1][::-1],
        "list": pixels.tolist(),
    }.items():
        target = io.BytesIO()
        if name == "list":
            with pytest.raises(TypeError):
                tgaiff.imwrite(target, view)
            continue
        tgaiff.imwrite(target, view, compression="rle")
        assert_array_equal(tgaiff.imread(target.getvalue()), pixels, err_msg=name)


def test_one_row_at_a_time_and_a_single_row_shape():
    pixels = image_of("L", 5, 8)
    target = io.BytesIO()
    with tgaiff.TgaWriter(target, pixels.shape, compression="rle") as writer:
        for row in pixels:
            writer.write_rows(row)
    assert_array_equal(tgaiff.imread(target.getvalue()), pixels)


BAD = [
    ("float pixels", lambda: (numpy.zeros((4, 4), numpy.float32),), {}, TypeError),
    ("four dimensions", lambda: (numpy.zeros((2, 4, 4, 3), numpy.uint8),), {}, ValueError),
    ("five samples", lambda: (numpy.zeros((4, 4, 5), numpy.uint8),), {}, ValueError),
    ("no width", lambda: (numpy.zeros((4, 0, 3), numpy.uint8),), {}, ValueError),
    ("too wide", lambda: (numpy.zeros((1, 65536), numpy.uint8),), {}, ValueError),
    ("palette with RGB", lambda: (numpy.zeros((4, 4, 3), numpy.uint8),), {"palette": PALETTE}, ValueError),
    ("palette of floats", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"palette": PALETTE / 2}, TypeError),
    ("palette of 4 samples", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"palette": numpy.zeros((3, 4), numpy.uint8)}, ValueError),
    ("palette of 257", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"palette": numpy.zeros((257, 3), numpy.uint8)}, ValueError),
    ("index past the palette", lambda: (numpy.full((4, 4), 3, numpy.uint8),), {"palette": PALETTE[:3]}, ValueError),
    ("unknown compression", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"compression": "zip"}, ValueError),
    ("unknown packets", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"packets": "tiny"}, ValueError),
    ("ID as text", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"image_id": "text"}, TypeError),
    ("ID too long", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"image_id": bytes(256)}, ValueError),
    ("bottom_up not a bool", lambda: (numpy.zeros((4, 4), numpy.uint8),), {"bottom_up": "yes"}, TypeError),
]


@pytest.mark.parametrize("arguments, options, error", [case[1:] for case in BAD], ids=[case[0] for case in BAD])
def test_wrong_arrays_and_options_are_refused_before_any_file_is_made(tmp_path, arguments, options, error):
    path = tmp_path / "never.tga"
    with pytest.raises(error):
        tgaiff.imwrite(path, *arguments(), **options)
    assert not path.exists()


@pytest.mark.parametrize(
    "shape, options, error",
    [
        ([4, 4], {}, TypeError),
        ((4, 4, 3), {"mode": "L"}, ValueError),
        ((4, 4), {"mode": "RGB"}, ValueError),
        ((4, 4), {"mode": "P"}, ValueError),
        ((4, 4), {"mode": "CMYK"}, ValueError),
    ],
)
def test_writer_shapes_and_modes_that_do_not_fit(tmp_path, shape, options, error):
    path = tmp_path / "never.tga"
    with pytest.raises(error):
        tgaiff.TgaWriter(path, shape, **options)
    assert not path.exists()


def test_rows_beyond_the_image_and_a_file_left_short(tmp_path):
    pixels = image_of("RGB", 6, 5)
    path = tmp_path / "short.tga"
    writer = tgaiff.TgaWriter(path, pixels.shape)
    writer.write_rows(pixels[:4])
    with pytest.raises(ValueError, match="pass the image"):
        writer.write_rows(pixels[:3])
    with pytest.raises(ValueError, match="wrong shape|rows of this image"):
        writer.write_rows(pixels[:1, :4])
    with pytest.raises(ValueError, match="4 of 6 rows written"):
        writer.close()
    with pytest.raises(tgaiff.TruncatedError):
        tgaiff.imread(path)


class FullDisk(io.BytesIO):
    def write(self, data):
        if self.tell() + len(data) > 100:
            raise OSError(28, "No space left on device")
        return super().write(data)


def test_a_target_that_fails_gives_its_exception_as_the_cause():
    with pytest.raises(tgaiff.TgaError) as caught:
        tgaiff.imwrite(FullDisk(), image_of("RGB", 40, 40))
    assert caught.value.status == 11
    assert isinstance(caught.value.__cause__, OSError) and "No space left" in str(caught.value)


class Pipe(io.RawIOBase):
    """A pipe's behaviour: bytes taken in order, no seeking."""

    def __init__(self):
        self.taken = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.taken += data
        return len(data)


class Response:
    """A web framework's response: written in order, and its write says nothing."""

    def __init__(self):
        self.taken = bytearray()

    def seekable(self):
        return False

    def write(self, data):
        self.taken += bytes(data)


@pytest.mark.parametrize("target", [Pipe, Response])
@pytest.mark.parametrize(
    "options",
    [
        {},
        {"compression": "rle", "packets": "compact", "bottom_up": True},
        {"image_id": b"an ID", "palette": PALETTE[:5]},
        {"image_id": bytes(200), "palette": PALETTE[:3], "compression": "rle", "bottom_up": True},
    ],
)
def test_a_target_that_cannot_seek_gets_the_file_a_path_gets(tmp_path, target, options):
    pixels = photo(9, 40, 1, 4) % 3 if "palette" in options else image_of("RGB", 9, 40)
    path = tmp_path / "out.tga"
    tgaiff.imwrite(path, pixels, **options)
    written = target()
    tgaiff.imwrite(written, pixels, **options)
    expected = path.read_bytes()
    # A seekable file may keep, past its pixels, zeros of the colour-map area written at open.
    assert bytes(written.taken) == expected[: len(written.taken)] and not any(expected[len(written.taken) :])
    assert_array_equal(tgaiff.imread(bytes(written.taken)), tgaiff.imread(path))
