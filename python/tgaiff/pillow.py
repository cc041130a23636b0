"""Pillow reads and writes TGA files through tgaiff: call `tgaiff.pillow.register()` once.

Images behave as those of Pillow's own TGA code: modes L, LA, P, RGB and RGBA; `info["compression"]`
"tga_rle" for run-length files, `info["orientation"]` 1 (top row first) or -1 (bottom row first),
`info["id_section"]` where the file has an image ID field; a palette of the colour map's own length;
15- and 16-bit pixels and map entries widened by Pillow's own rule. Saving takes `rle` (or
`compression="tga_rle"`; `rle` wins), `orientation` and `id_section`, each by default from the
image's own `info`; run-length files are written in the smallest packets.
"""

import concurrent.futures
import os
import warnings

import numpy
from PIL import Image, ImageFile, ImagePalette

from ._errors import TgaError, TruncatedError
from ._handle import is_path
from ._reader import TgaFile
from ._writer import TgaWriter

# What Pillow's own TGA code opens: colour-map types 0 and 1, these pixel depths.
_PILLOW_MAP_TYPES = (0, 1)
_PILLOW_DEPTHS = (1, 8, 16, 24, 32)
# Pillow's raw modes of the pixels and the colour-map entries, by bits a pixel or an entry.
_FIVE_BIT_RAWMODE = "BGR;5"
_MAP_RAWMODES = {15: "BGR;15", 16: "BGR;15", 24: "BGR"}
# Modes whose pixels Pillow keeps in the layout the plug-in delivers, so that the buffer becomes the
# image without a copy.
_MAPPED_MODES = ("L", "LA", "P", "RGBA")
_SAVED_MODES = ("L", "LA", "P", "RGB", "RGBA")
# The names Pillow gives TGA files.
_EXTENSIONS = (".tga", ".icb", ".vda", ".vst")
_ID_LIMIT = 255
# Lines of one block on their way from the plug-in to Pillow's decoder, which works on one block while
# the next is read: about a hundred blocks of a large image, each well inside the processor's cache.
_DECODE_BLOCK_BYTES = 1 << 20
# Bands of a large image opened by name read at once, and the least image (in RGB bytes) split into
# bands: 2 MiB a band or more.
_BANDS = 4
_BAND_MINIMUM_BYTES = 8 << 20
# Rows of one block on their way from Pillow to the plug-in when saving.
_SAVE_BLOCK_BYTES = 1 << 20


class TgaImageFile(ImageFile.ImageFile):
    format = "TGA"
    format_description = "Targa"

    def _open(self):
        # Where the image starts in the file object, for load() to read it from there again.
        self._start = self.fp.tell()
        try:
            with TgaFile(self.fp, samples="raw") as file:
                self._describe(file)
        except TgaError as error:
            # A file object that failed is the caller's trouble; a file the plug-in refuses may be of
            # another format, which Pillow then offers to its other plug-ins.
            if error.__cause__ is not None:
                raise
            raise SyntaxError(f"not a TGA file: {error}") from error

    def _describe(self, file):
        header = file.header
        if header[1] not in _PILLOW_MAP_TYPES or header[16] not in _PILLOW_DEPTHS:
            raise SyntaxError("not a TGA file: a colour-map type or pixel depth Pillow does not read")
        self._size = (file.width, file.height)
        self.mode = file.mode
        self._five_bit = file.five_bit
        self.info["orientation"] = -1 if file.bottom_up else 1
        if file.compression == "rle":
            self.info["compression"] = "tga_rle"
        if file.image_id:
            self.info["id_section"] = file.image_id
        if file.mode == "P":
            palette = _palette(file)
            if palette is not None:
                self.palette = palette
        self._described = (file.width, file.height, file.mode)
        # Not yet loaded: load() reads the pixels.
        self.tile = [("tgaiff", (0, 0) + self.size, 0, None)]

    # Pillow's incremental ImageFile.Parser takes an image whose class has a seek of its own for loading as
    # one that loads itself: it keeps every byte fed and calls load() once they are all there, in place of
    # driving one of Pillow's decoders.
    def load_seek(self, position):
        self.fp.seek(position)

    def load(self):
        if self.tile:
            self._load_pixels()
        return Image.Image.load(self)

    def _load_pixels(self):
        source = self.filename if self._exclusive_fp and is_path(self.filename) and self.filename else self.fp
        if source is self.fp:
            self.fp.seek(self._start)
        with TgaFile(source, samples="raw") as file:
            if (file.width, file.height, file.mode) != self._described:
                raise OSError(f"{self.filename or 'the file'} changed between open and load")
            if self.mode in _MAPPED_MODES:
                self._map_pixels(file, source)
            else:
                self._decode_pixels(file, source)
        self.tile = []
        if self._exclusive_fp and self._close_exclusive_fp_after_loading:
            self.fp.close()
        self.fp = None

    def _map_pixels(self, file, source):
        """Pixels whose layout is Pillow's own become the image as they are: the plug-in's lines of grey,
        colour-map indices and RGBA, and of grey with alpha (grey in all three colours, and alpha)."""
        height = file.height
        pixels = numpy.empty((height, file.width) + ((4,) if self.mode in ("LA", "RGBA") else ()), numpy.uint8)
        lines = pixels.reshape(height, -1)
        try:
            _read_in_bands(file, source, lambda own, first, stop, alone: own.read_lines(lines[first:stop], first))
        except TruncatedError as error:
            if not ImageFile.LOAD_TRUNCATED_IMAGES:
                raise
            # The rows of the lines that never arrived are zero.
            missing = slice(None, height - error.line) if file.bottom_up else slice(error.line, None)
            pixels[missing] = 0
        self.im = Image.core.map_buffer(pixels, self.size, "raw", 0, (self.mode, 0, 1))
        self.readonly = 1

    def _decode_pixels(self, file, source):
        """The file's lines, in the order it stores them, through Pillow's own raw decoder, which widens
        5-bit samples by Pillow's rule and places a bottom-up file's rows from the bottom."""
        self.im = Image.core.new(self.mode, self.size)
        _read_in_bands(file, source, lambda own, first, stop, alone: self._decode_band(own, first, stop, alone))

    def _decode_band(self, file, first, stop, ahead):
        """Stored lines first to stop into their rows of the image."""
        rawmode = _FIVE_BIT_RAWMODE if self._five_bit else self.mode
        decoder = Image._getdecoder(self.mode, "raw", (rawmode, 0, -1 if file.bottom_up else 1))
        rows = (file.height - stop, file.height - first) if file.bottom_up else (first, stop)
        decoder.setimage(self.im, (0, rows[0], file.width, rows[1]))
        try:
            for lines in file.stored_blocks(_DECODE_BLOCK_BYTES, first, stop, ahead):
                decoder.decode(lines)
        except TruncatedError as error:
            if not ImageFile.LOAD_TRUNCATED_IMAGES:
                raise
            decoder.decode(error.arrived)
        finally:
            decoder.cleanup()


def _read_in_bands(file, source, work):
    """Runs work(handle, first, stop, alone) over the lines 0 to the image's height: on `file` alone, or for
    a large file opened by name in bands of lines on threads, a handle each, so that the plug-in's calls
    and Pillow's decoding, which both let the interpreter lock go, run at once. A run-length file's bands
    start from its row index, built by one walk through its packets. A file that ends early raises the
    TruncatedError of its first missing line."""
    bands = 1
    if is_path(source) and file.height * file.width * 3 >= _BAND_MINIMUM_BYTES:
        bands = min(_BANDS, os.cpu_count() or 1, file.height)
    index = None
    if bands > 1:
        try:
            index = file.row_index()
        except TruncatedError:
            # A run-length file cut short has no whole index: it is read in one band, up to its end.
            bands = 1
    if bands == 1:
        work(file, 0, file.height, True)
        return

    def band(first, stop):
        with TgaFile(source, samples="raw") as own:
            if index is not None:
                own.adopt_index(index)
            work(own, first, stop, False)

    edges = [file.height * number // bands for number in range(bands + 1)]
    with concurrent.futures.ThreadPoolExecutor(bands, thread_name_prefix="tgaiff-band") as workers:
        done = [workers.submit(band, edges[number], edges[number + 1]) for number in range(bands)]
    errors = [future.exception() for future in done if future.exception() is not None]
    others = [error for error in errors if not isinstance(error, TruncatedError)]
    if others:
        raise others[0]
    if errors:
        raise min(errors, key=lambda error: error.line)


def _palette(file):
    """The colour map as Pillow's own code gives it: the entries as the file stores them, widened by
    Pillow's rule, after as many empty entries as the header's first entry says, up to 256 in all.
    Entries of other sizes, which Pillow's palettes cannot take as stored, come as the plug-in's colours."""
    header = file.header
    rawmode = _MAP_RAWMODES.get(header[7])
    if rawmode is None:
        # The plug-in's palette has its entries at their indices already.
        return ImagePalette.raw("RGB", file.palette.tobytes()) if len(file.palette) else None
    stored = file.stored_map()
    if stored is None:
        return None
    entry_bytes = (header[7] + 7) // 8
    first = header[3] | header[4] << 8
    return ImagePalette.raw(rawmode, (bytes(entry_bytes * first) + stored)[: 256 * entry_bytes])


def _id_section(value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    # bytes() of a number would make that many NUL bytes; Pillow refuses anything but bytes and str.
    elif not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"id_section must be bytes or str, not {type(value).__name__}")
    value = bytes(value)
    if len(value) > _ID_LIMIT:
        warnings.warn(f"id_section is {len(value)} bytes long: cut to the {_ID_LIMIT} a TGA file holds", UserWarning)
        value = value[:_ID_LIMIT]
    return value


def _save(im, fp, filename):
    options = im.encoderinfo
    if "rle" in options:
        rle = bool(options["rle"])
    else:
        rle = options.get("compression", im.info.get("compression")) == "tga_rle"
    image_id = _id_section(options.get("id_section", im.info.get("id_section", b"")))
    orientation = options.get("orientation", im.info.get("orientation", -1))
    bottom_up = orientation <= 0
    if im.mode == "1":
        im = im.convert("L")
    if im.mode not in _SAVED_MODES:
        raise OSError(f"cannot write mode {im.mode} as TGA")
    im.load()
    palette = None
    if im.mode == "P":
        colors = numpy.frombuffer(im.im.getpalette("RGB", "RGB"), numpy.uint8).reshape(-1, 3)
        # A map long enough for every index the image holds, as no reader looks past a map's end.
        entries = max(len(colors), im.getextrema()[1] + 1, 1)
        palette = numpy.zeros((entries, 3), numpy.uint8)
        palette[: len(colors)] = colors[:entries]
    shape = (im.height, im.width) + (() if im.mode in ("L", "P") else (len(im.mode),))
    try:
        writer = TgaWriter(
            fp,
            shape,
            mode=im.mode,
            compression="rle" if rle else None,
            packets="compact",
            palette=palette,
            bottom_up=bottom_up,
            image_id=image_id,
        )
    except ValueError as error:
        raise OSError(f"cannot write this image as TGA: {error}") from error
    with writer:
        for block in _rows(im, shape, bottom_up):
            writer.write_rows(block)


def _rows(im, shape, bottom_up):
    """The image's rows in blocks, in the order the file stores them, packed by Pillow's own encoder."""
    row_bytes = im.width * (shape[2] if len(shape) == 3 else 1)
    block_rows = max(1, _SAVE_BLOCK_BYTES // row_bytes)
    encoder = Image._getencoder(im.mode, "raw", (im.mode, 0, -1 if bottom_up else 1))
    encoder.setimage(im.im, (0, 0) + im.size)
    while True:
        _, status, data = encoder.encode(block_rows * row_bytes)
        if status < 0:
            raise OSError(f"Pillow's encoder failed with {status}")
        if data:
            yield numpy.frombuffer(data, numpy.uint8).reshape((-1,) + shape[1:])
        if status:
            return


def register():
    """Makes Pillow open, load and save TGA files through tgaiff, under the format name "TGA"."""
    # Pillow's own TGA module first, so that Pillow's loading of its plug-ins on demand cannot put it
    # back in place of this one later.
    try:
        from PIL import TgaImagePlugin  # noqa: F401
    except ImportError:
        pass
    Image.register_open(TgaImageFile.format, TgaImageFile)
    Image.register_save(TgaImageFile.format, _save)
    Image.register_extensions(TgaImageFile.format, _EXTENSIONS)
    Image.register_mime(TgaImageFile.format, "image/x-tga")

