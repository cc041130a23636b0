"""The Pillow plug-in: files Pillow's own TGA code writes, opened and loaded through tgaiff as Pillow's
own code opens them; files saved through tgaiff, read by Pillow's own code."""

import io
import subprocess
import sys

import numpy
import pytest
from numpy.testing import assert_array_equal
from PIL import Image, ImageFile, TgaImagePlugin, UnidentifiedImageError

import tgaiff.pillow
from conftest import photo, restore_pillow_tga
from tga_bytes import raw_packets, tga

MODES = ["L", "LA", "P", "RGB", "RGBA"]


def sample(mode, height=21, width=34, seed=4):
    if mode == "P":
        image = Image.fromarray(photo(height, width, 1, seed), "P")
        image.putpalette(photo(256, 3, 1, seed + 1).tobytes())
        return image
    channels = {"L": 1, "RGB": 3, "RGBA": 4, "LA": 2}[mode]
    return Image.fromarray(photo(height, width, channels, seed), mode)


def pillow_own_open(path):
    image = TgaImagePlugin.TgaImageFile(path)
    image.load()
    return image


def through_tgaiff(action):
    tgaiff.pillow.register()
    try:
        return action()
    finally:
        restore_pillow_tga()


def same_image(ours, theirs):
    assert (ours.mode, ours.size) == (theirs.mode, theirs.size)
    assert ours.tobytes() == theirs.tobytes()
    if ours.mode == "P":
        assert ours.getpalette() == theirs.getpalette()


@pytest.mark.parametrize("id_section", [b"", b"made by Pillow\x00\xff"])
@pytest.mark.parametrize("orientation", [1, -1])
@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("mode", MODES)
def test_opens_and_loads_what_pillow_writes(tmp_path, mode, rle, orientation, id_section):
    path = tmp_path / "pillow.tga"
    sample(mode).save(path, rle=rle, orientation=orientation, id_section=id_section)
    theirs = pillow_own_open(path)

    def open_ours():
        with Image.open(path) as image:
            assert isinstance(image, tgaiff.pillow.TgaImageFile)
            assert (image.format, image.get_format_mimetype()) == ("TGA", "image/x-tga")
            assert image.info == theirs.info
            image.load()
            assert image.fp is None
            same_image(image, theirs)
        with open(path, "rb") as file:
            same_image(Image.open(io.BytesIO(file.read())), theirs)

    through_tgaiff(open_ours)


@pytest.mark.parametrize(
    "options",
    [
        {"rle": True},
        {"compression": "tga_rle", "orientation": 1},
        {"orientation": -1, "id_section": b"\x00ID"},
        {"rle": False, "compression": "tga_rle", "id_section": "text"},
    ],
)
@pytest.mark.parametrize("mode", MODES + ["1"])
def test_saves_what_pillow_reads(tmp_path, mode, options):
    image = sample("L").convert("1") if mode == "1" else sample(mode)
    path = tmp_path / "ours.tga"
    through_tgaiff(lambda: image.save(path, **options))
    theirs = pillow_own_open(path)
    expected = image.convert("L") if mode == "1" else image
    same_image(theirs, expected)
    rle = options.get("rle", options.get("compression") == "tga_rle")
    assert theirs.info.get("compression") == ("tga_rle" if rle else None)
    assert theirs.info["orientation"] == options.get("orientation", -1)
    id_section = options.get("id_section", b"")
    assert theirs.info.get("id_section", b"") == (id_section.encode() if isinstance(id_section, str) else id_section)


@pytest.mark.parametrize("rle", [False, True])
def test_a_plain_save_keeps_what_the_opened_file_says(tmp_path, rle):
    source = tmp_path / "pillow.tga"
    sample("RGBA").save(source, rle=rle, orientation=-1, id_section=b"asset 7")
    copy = tmp_path / "copy.tga"

    def open_and_save():
        with Image.open(source) as image:
            image.save(copy)

    through_tgaiff(open_and_save)
    theirs = pillow_own_open(copy)
    assert theirs.info == pillow_own_open(source).info
    same_image(theirs, sample("RGBA"))


def test_an_id_section_beyond_255_bytes_is_cut_with_a_warning_and_an_empty_one_writes_none(tmp_path):
    path = tmp_path / "ours.tga"
    image = sample("RGB", 4, 5)
    with pytest.warns(UserWarning, match="255"):
        through_tgaiff(lambda: image.save(path, id_section=b"0123456789" * 30))
    assert pillow_own_open(path).info["id_section"] == (b"0123456789" * 30)[:255]
    image.info["id_section"] = b"kept unless told"
    through_tgaiff(lambda: image.save(path, id_section=""))
    assert "id_section" not in pillow_own_open(path).info
    assert path.read_bytes()[0] == 0


@pytest.mark.parametrize("id_section", [5, 0, None, [65, 66], 1.5])
def test_an_id_section_of_another_type_raises_typeerror_and_makes_no_file(tmp_path, id_section):
    path = tmp_path / "never.tga"
    with pytest.raises(TypeError, match="id_section must be bytes or str"):
        through_tgaiff(lambda: sample("RGB", 4, 5).save(path, id_section=id_section))
    assert not path.exists()


@pytest.mark.parametrize("entries", [1, 3, 200, 256])
def test_palettes_keep_their_own_length(tmp_path, entries):
    image = Image.fromarray(photo(6, 7, 1, 2) % entries, "P")
    colors = photo(entries, 3, 1, 8)
    image.putpalette(colors.tobytes())
    path = tmp_path / "ours.tga"
    through_tgaiff(lambda: image.save(path))
    header = path.read_bytes()[:18]
    assert header[5] | header[6] << 8 == entries
    theirs = pillow_own_open(path)
    assert theirs.getpalette() == colors.reshape(-1).tolist()
    same_image(theirs, image)

    def open_ours():
        with Image.open(path) as ours:
            ours.load()
            same_image(ours, theirs)

    through_tgaiff(open_ours)


def colour_mapped(entry_bits, first, rle=False):
    """A 4 x 3 colour-mapped file whose map of 5 entries starts at entry `first`."""
    entry_bytes = (entry_bits + 7) // 8
    stored = photo(5, entry_bytes, 1, 11).tobytes()
    indices = bytes((first + row * 4 + column) % (first + 5) for row in range(3) for column in range(4))
    pixels = raw_packets(indices, 1) if rle else indices
    return tga(9 if rle else 1, 4, 3, 8, pixels, color_map=stored, map_first=first, map_length=5, map_depth=entry_bits)


@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("entry_bits, first", [(16, 0), (24, 0), (16, 3), (24, 250)])
def test_colour_maps_read_as_pillow_reads_them(entry_bits, first, rle):
    data = colour_mapped(entry_bits, first, rle)
    theirs = TgaImagePlugin.TgaImageFile(io.BytesIO(data))
    theirs.load()

    def open_ours():
        ours = Image.open(io.BytesIO(data))
        same_image(ours, theirs)
        assert ours.convert("RGBA").tobytes() == theirs.convert("RGBA").tobytes()

    through_tgaiff(open_ours)


def test_a_map_of_32_bit_entries_gives_their_colours():
    # Pillow's own code opens such a file and fails to load it: its palettes take no BGRA entries.
    data = colour_mapped(32, 2)
    stored = photo(5, 4, 1, 11)

    def open_ours():
        ours = Image.open(io.BytesIO(data))
        colors = numpy.asarray(ours.convert("RGB")).reshape(-1, 3)
        indices = numpy.asarray(ours).reshape(-1)
        assert_array_equal(colors[indices >= 2], stored[indices[indices >= 2] - 2, 2::-1])

    through_tgaiff(open_ours)


def test_run_length_saves_take_the_smallest_packets(tmp_path):
    image = sample("RGB", 64, 256)
    through_tgaiff(lambda: image.save(tmp_path / "ours.tga", rle=True, orientation=1))
    image.save(tmp_path / "pillow.tga", rle=True, orientation=1)
    # Pillow's own file ends with a 26-byte footer that tgaiff does not write.
    assert (tmp_path / "ours.tga").stat().st_size <= (tmp_path / "pillow.tga").stat().st_size - 26


@pytest.mark.parametrize("mode", ["PA", "CMYK", "I", "F"])
def test_modes_it_cannot_write_raise_oserror(tmp_path, mode):
    image = Image.new(mode, (4, 4))
    with pytest.raises(OSError, match=f"cannot write mode {mode}"):
        through_tgaiff(lambda: image.save(tmp_path / "never.tga"))
    assert not (tmp_path / "never.tga").exists()


@pytest.mark.parametrize("orientation", [1, -1])
# The large image is decoded in blocks read ahead on a thread.
@pytest.mark.parametrize("mode, height, width", [("RGB", 40, 50), ("L", 40, 50), ("LA", 40, 50), ("RGB", 1200, 1000)])
@pytest.mark.parametrize("rle", [False, True])
def test_a_cut_file_opens_and_fails_to_load(tmp_path, rle, mode, height, width, orientation):
    path = tmp_path / "pillow.tga"
    sample(mode, height, width).save(path, rle=rle, orientation=orientation)
    data = path.read_bytes()
    cut = data[: len(data) // 2]

    def load_cut():
        image = Image.open(io.BytesIO(cut))
        assert image.size == (width, height)
        with pytest.raises(OSError, match="the file ends before line"):
            image.load()
        ImageFile.LOAD_TRUNCATED_IMAGES = True
        try:
            partial = Image.open(io.BytesIO(cut))
            partial.load()
        finally:
            ImageFile.LOAD_TRUNCATED_IMAGES = False
        return numpy.asarray(partial)

    partial = through_tgaiff(load_cut)
    whole = numpy.asarray(sample(mode, height, width))
    if orientation == -1:
        partial, whole = partial[::-1], whole[::-1]
    rows = partial.reshape(height, -1)
    arrived = numpy.flatnonzero(numpy.all(rows == whole.reshape(height, -1), axis=1))
    # The rows the file stores first arrive whole, and the rest are zero.
    assert len(arrived) >= 10 and (arrived == numpy.arange(len(arrived))).all()
    assert not rows[len(arrived) + 1 :].any()


def sixteen_bit(rle):
    words = numpy.arange(0, 65536, 257, dtype=numpy.uint16)
    pixels = words.astype("<u2").tobytes()
    return tga(10 if rle else 2, len(words), 1, 16, raw_packets(pixels, 2) if rle else pixels, descriptor=0x20)


@pytest.mark.parametrize("rle", [False, True])
def test_sixteen_bit_pixels_widen_by_pillow_s_own_rule(rle):
    data = sixteen_bit(rle)
    theirs = TgaImagePlugin.TgaImageFile(io.BytesIO(data))
    theirs.load()
    through_tgaiff(lambda: same_image(Image.open(io.BytesIO(data)), theirs))


@pytest.mark.parametrize(
    "data",
    [
        b"",
        tga(2, 0, 4, 24),
        tga(12, 4, 4, 24, bytes(48)),
        tga(3, 4, 4, 1, bytes(2)),
        tga(2, 4, 4, 15, bytes(32)),
        b"\x00\x02" + tga(2, 4, 4, 24, bytes(48))[2:],
        b"P5\n4 4\n255\n" + bytes(16),
    ],
    ids=["empty", "no width", "unknown type", "one bit a pixel", "15 bits a pixel", "colour-map type 2", "a PGM file"],
)
def test_files_it_refuses_reach_the_other_plug_ins(data):
    def open_refused():
        with pytest.raises(SyntaxError):
            tgaiff.pillow.TgaImageFile(io.BytesIO(data))
        try:
            with Image.open(io.BytesIO(data)) as image:
                assert image.format != "TGA"
        except UnidentifiedImageError:
            pass

    through_tgaiff(open_refused)


REGISTER_FIRST = r"""
import io, sys
from PIL import Image
if sys.argv[1] == "without":
    # Pillow's own TGA code kept out of the process.
    sys.modules["PIL.TgaImagePlugin"] = None
import tgaiff.pillow
tgaiff.pillow.register()
tiff = io.BytesIO()
Image.new("RGB", (3, 2), (1, 2, 3)).save(tiff, "TIFF")
tiff.seek(0)
# Pillow loads the rest of its plug-ins only now, to find this format.
assert Image.open(tiff).format == "TIFF"
assert Image.OPEN["TGA"][0] is tgaiff.pillow.TgaImageFile and Image.SAVE["TGA"] is tgaiff.pillow._save
assert Image.EXTENSION[".tga"] == "TGA" and Image.MIME["TGA"] == "image/x-tga"
target = io.BytesIO()
Image.new("RGB", (3, 2), (1, 2, 3)).save(target, "TGA", orientation=1)
target.seek(0)
assert Image.open(target).getpixel((2, 1)) == (1, 2, 3)
"""


@pytest.mark.parametrize("pillow_own", ["with", "without"])
def test_registered_first_it_stays_in_place(pillow_own):
    done = subprocess.run([sys.executable, "-c", REGISTER_FIRST, pillow_own], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def extension_area(attributes_type):
    """A TGA 2.0 extension area (495 bytes) whose attributes-type byte says what the alpha bits are."""
    area = bytearray(495)
    area[0:2] = (495).to_bytes(2, "little")
    area[494] = attributes_type
    return bytes(area)


@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize(
    "descriptor, extension",
    [(0x28, None), (0x20, None), (0x00, None), (0x28, 0), (0x28, 3)],
    ids=["8 alpha bits", "no alpha bits", "bottom-up, no alpha bits", "area: no alpha", "area: alpha"],
)
def test_alpha_is_kept_as_the_installed_pillow_keeps_it(rle, descriptor, extension):
    pixels = bytes([10, 20, 30, 0, 40, 50, 60, 128, 1, 2, 3, 255, 4, 5, 6, 7])
    data = tga(10 if rle else 2, 2, 2, 32, raw_packets(pixels, 4) if rle else pixels, descriptor=descriptor)
    if extension is not None:
        # The area right after the pixels, then the footer that points at it.
        offset = len(data)
        data += extension_area(extension) + offset.to_bytes(4, "little") + bytes(4) + b"TRUEVISION-XFILE.\0"
    theirs = TgaImagePlugin.TgaImageFile(io.BytesIO(data))
    theirs.load()
    through_tgaiff(lambda: same_image(Image.open(io.BytesIO(data)), theirs))


@pytest.mark.parametrize("rle", [False, True])
def test_pillow_s_incremental_parser_takes_the_bytes_in_pieces(rle):
    target = io.BytesIO()
    image = sample("RGBA", 30, 20)
    image.save(target, "TGA", rle=rle)
    data = target.getvalue()

    def parse():
        parser = ImageFile.Parser()
        for start in range(0, len(data), 7):
            parser.feed(data[start : start + 7])
        parsed = parser.close()
        assert isinstance(parsed, tgaiff.pillow.TgaImageFile)
        same_image(parsed, image)

    through_tgaiff(parse)


def test_saves_to_a_target_that_cannot_seek():
    from test_write import Response

    image = sample("P", 12, 9)
    written = Response()
    through_tgaiff(lambda: image.save(written, "TGA", id_section=b"streamed"))
    theirs = TgaImagePlugin.TgaImageFile(io.BytesIO(bytes(written.taken)))
    theirs.load()
    same_image(theirs, image)
    assert (theirs.info["orientation"], theirs.info["id_section"]) == (-1, b"streamed")


@pytest.mark.parametrize("orientation", [1, -1])
@pytest.mark.parametrize("rle", [False, True])
@pytest.mark.parametrize("mode", ["RGB", "RGBA"])
def test_a_large_file_opened_by_name_is_read_in_bands(tmp_path, mode, rle, orientation):
    # 8.6 MB of RGB pixels and more: read in bands of rows on threads, a run-length file's from its index.
    height, width = 1800, 1600
    image = sample(mode, height, width)
    path = tmp_path / "large.tga"
    image.save(path, orientation=orientation, rle=rle)
    theirs = pillow_own_open(path)
    cut = tmp_path / "cut.tga"
    data = path.read_bytes()
    cut.write_bytes(data[: len(data) // 2 + 5])
    # The first missing line as a read of the whole file in order finds it.
    with pytest.raises(tgaiff.TruncatedError) as caught:
        tgaiff.imread(cut.read_bytes())
    missing = caught.value.line

    def load(source):
        with Image.open(source) as ours:
            ours.load()
            return ours.copy()

    def load_partial(source):
        ImageFile.LOAD_TRUNCATED_IMAGES = True
        try:
            return numpy.asarray(load(source))
        finally:
            ImageFile.LOAD_TRUNCATED_IMAGES = False

    def load_all():
        same_image(load(path), theirs)
        with pytest.raises(OSError, match=f"the file ends before line {missing + 1} of {height}"):
            load(cut)
        # In bands by name, and in one piece from the bytes.
        return load_partial(cut), load_partial(io.BytesIO(cut.read_bytes()))

    banded, whole_read = through_tgaiff(load_all)
    assert_array_equal(banded, whole_read)
    expected = numpy.asarray(image)
    if orientation == -1:
        banded, expected = banded[::-1], expected[::-1]
    assert missing > 100
    assert_array_equal(banded[:missing], expected[:missing])
