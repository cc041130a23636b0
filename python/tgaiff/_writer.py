"""Writing: TgaWriter and imwrite. Every argument is checked before the file is made; rows go to the
plug-in a block at a time through one handle."""

import numpy

from ._binding import ffi, lib
from ._handle import Handle, is_path

_COLOR_TYPES = {"L": lib.IFF_COLOR_GRAY, "P": lib.IFF_COLOR_PALETTE, "RGB": lib.IFF_COLOR_RGB, "RGBA": lib.IFF_COLOR_RGBA}
_MODE_SAMPLES = {"L": 1, "P": 1, "LA": 2, "RGB": 3, "RGBA": 4}
_SAMPLES_MODE = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}
_PACKETS = {"standard": lib.IFF_PACKETS_STANDARD, "compact": lib.IFF_PACKETS_COMPACT}
# The largest width and height a TGA header can say.
_SIDE_LIMIT = 65535
# Rows of one plug-in call: a few MiB at most, so that the rows turned over for a bottom-up file and
# the rows of a non-contiguous array are copied a block at a time, never the whole image.
_BLOCK_BYTES = 4 << 20


def _check_target(target):
    if is_path(target):
        return
    if not callable(getattr(target, "write", None)):
        raise TypeError(f"a TGA target is a path or a binary file object, not {type(target).__name__}")


def _check_shape(shape, mode):
    if not isinstance(shape, tuple) or not all(isinstance(side, int) for side in shape) or len(shape) not in (2, 3):
        raise TypeError(f"shape must be a tuple (H, W) or (H, W, C) of ints, not {shape!r}")
    height, width = shape[:2]
    for name, side in (("height", height), ("width", width)):
        if not 1 <= side <= _SIDE_LIMIT:
            raise ValueError(f"the image's {name} must be 1 to {_SIDE_LIMIT}, not {side}")
    samples = shape[2] if len(shape) == 3 else 1
    if samples not in _SAMPLES_MODE:
        raise ValueError(f"an image has 1 to 4 samples a pixel (grey, grey and alpha, RGB, RGBA), not {samples}")
    if mode is None:
        return _SAMPLES_MODE[samples]
    if mode not in _MODE_SAMPLES:
        raise ValueError(f"mode must be one of {', '.join(_MODE_SAMPLES)}, not {mode!r}")
    if _MODE_SAMPLES[mode] != samples or (mode in ("L", "P") and len(shape) != 2):
        raise ValueError(f"mode {mode} does not fit an array of shape {shape}")
    return mode


def _check_palette(palette, mode):
    if palette is None:
        if mode == "P":
            raise ValueError("a colour-mapped image needs a palette")
        return None
    if mode not in ("L", "P"):
        raise ValueError(f"a palette makes an (H, W) image colour-mapped; this image is {mode}")
    palette = numpy.asarray(palette)
    if palette.dtype != numpy.uint8:
        raise TypeError(f"the palette must be uint8, not {palette.dtype}")
    if palette.ndim != 2 or palette.shape[1] != 3 or not 1 <= palette.shape[0] <= 256:
        raise ValueError(f"the palette must be (N, 3) with 1 to 256 entries, not {palette.shape}")
    return palette


def _check_image_id(image_id):
    if isinstance(image_id, str) or not isinstance(image_id, (bytes, bytearray, memoryview)):
        raise TypeError(f"image_id must be bytes, not {type(image_id).__name__}")
    image_id = bytes(image_id)
    if len(image_id) > 255:
        raise ValueError(f"an image ID field holds at most 255 bytes, not {len(image_id)}")
    return image_id


class TgaWriter:
    """Writes a TGA file a block of rows at a time: `write_rows(block)` with (n, W) or (n, W, C) uint8
    blocks, in the order the file stores them (top row first, or bottom row first with
    bottom_up=True), `shape` rows in all.

    `mode` ("L", "LA", "P", "RGB", "RGBA") follows from `shape` unless given; `palette`, (N, 3) uint8
    with 1 to 256 entries, makes an (H, W) image colour-mapped; `compression` None or "rle", `packets`
    "standard" or "compact" (run-length files only: "compact" gives the smallest files); `image_id`
    the bytes of the file's image ID field.
    """

    def __init__(
        self,
        target,
        shape,
        *,
        mode=None,
        compression=None,
        packets="standard",
        palette=None,
        bottom_up=False,
        image_id=b"",
    ):
        _check_target(target)
        mode = _check_shape(shape, mode)
        if palette is not None and mode == "L":
            mode = "P"
        palette = _check_palette(palette, mode)
        if compression not in (None, "rle"):
            raise ValueError(f"compression must be None or 'rle', not {compression!r}")
        if packets not in _PACKETS:
            raise ValueError(f"packets must be 'standard' or 'compact', not {packets!r}")
        if not isinstance(bottom_up, bool):
            raise TypeError("bottom_up must be True or False")
        image_id = _check_image_id(image_id)

        self.shape = shape
        self.mode = mode
        self.height, self.width = shape[:2]
        self.rows_written = 0
        self._row_shape = shape[1:]
        self._palette_entries = None if palette is None else len(palette)
        info = ffi.new("IFFImageInfo *")
        info.width = self.width
        info.height = self.height
        info.colorType = lib.IFF_COLOR_GRAYALPHA if mode == "LA" else _COLOR_TYPES[mode]
        info.bitsPerSample = 8
        info.compression = lib.IFF_COMPRESS_RLE if compression == "rle" else lib.IFF_COMPRESS_NONE
        self._info = info
        self._handle = Handle(target, info, writing=True)
        try:
            self._set_up(compression, packets, palette, bottom_up, image_id)
        except BaseException:
            self._handle.close()
            raise

    def _set_up(self, compression, packets, palette, bottom_up, image_id):
        handle = self._handle
        if compression == "rle" and packets != "standard":
            handle.check(handle.control(lib.IFFCTL_PACKETS, _PACKETS[packets]), "choosing the packets")
        if bottom_up:
            handle.check(handle.control(lib.IFFCTL_BOTTOMUP, 1), "choosing bottom-up rows")
        if image_id:
            data = ffi.from_buffer(image_id)
            handle.check(handle.control(lib.IFFCTL_IMAGEID, len(image_id), data), "writing the image ID field")
        if palette is not None:
            if len(palette) != 256:
                handle.check(handle.control(lib.IFFCTL_MAPLENGTH, len(palette)), "choosing the colour map's length")
            colors = numpy.zeros((256, 3), numpy.uint8)
            colors[: len(palette)] = palette
            handle.check(handle.control(lib.IFFCTL_PALETTE, 0, ffi.from_buffer(colors)), "writing the colour map")
        # The start of the file is final: a target that cannot seek receives it now.
        if handle.stream is not None:
            handle.stream.commit_head()

    def write_rows(self, block):
        """Writes the next rows: an (n, W) or (n, W, C) uint8 array (one row may come as (W,) or (W, C))."""
        block = numpy.asarray(block)
        if block.dtype != numpy.uint8:
            raise TypeError(f"rows must be uint8, not {block.dtype}")
        if block.shape == self._row_shape:
            block = block[numpy.newaxis]
        if block.shape[1:] != self._row_shape:
            raise ValueError(f"rows of this image are {self._row_shape}; the block is {block.shape}")
        count = len(block)
        if self.rows_written + count > self.height:
            raise ValueError(
                f"{self._handle.name}: {count} rows after {self.rows_written} would pass the image's {self.height}"
            )
        if self._palette_entries is not None and count and int(block.max()) >= self._palette_entries:
            raise ValueError(
                f"an index of {int(block.max())} in a colour map of {self._palette_entries} entries"
            )
        if count == 0:
            return
        block = numpy.ascontiguousarray(block)
        status = lib.IFFPutLine(self._handle.live(), count, ffi.from_buffer(block))
        if status != lib.IFF_OK:
            self._handle.fail(status, f"writing lines {self.rows_written + 1} to {self.rows_written + count} of {self.height}")
        self.rows_written += count

    def close(self):
        """Closes the file. A file closed before its last row is incomplete, and closing says so."""
        handle = self._handle
        if not handle.handle:
            return
        handle.close()
        if self.rows_written != self.height:
            raise ValueError(f"{handle.name}: {self.rows_written} of {self.height} rows written; the file is incomplete")

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if kind is None:
            self.close()
        else:
            # The error in flight says what went wrong; the missing rows follow from it.
            self._handle.close()


def _check_array(array):
    array = numpy.asarray(array)
    if array.dtype != numpy.uint8:
        raise TypeError(f"the image must be uint8, not {array.dtype}")
    if array.ndim not in (2, 3):
        raise ValueError(f"the image must be (H, W) or (H, W, C), not of shape {array.shape}")
    return array


def imwrite(target, array, *, compression=None, packets="standard", palette=None, bottom_up=False, image_id=b""):
    """Writes a uint8 array (row 0 at the top) as a TGA file: (H, W) grey, or colour-mapped with
    `palette`; (H, W, 2) grey with alpha; (H, W, 3) RGB; (H, W, 4) RGBA."""
    array = _check_array(array)
    if palette is not None and array.size and array.ndim == 2:
        entries = len(numpy.asarray(palette))
        if int(array.max()) >= entries:
            raise ValueError(f"an index of {int(array.max())} in a colour map of {entries} entries")
    row_bytes = max(1, array[0].nbytes) if len(array) else 1
    step = max(1, _BLOCK_BYTES // row_bytes)
    with TgaWriter(
        target,
        tuple(int(side) for side in array.shape),
        compression=compression,
        packets=packets,
        palette=palette,
        bottom_up=bottom_up,
        image_id=image_id,
    ) as writer:
        # Rows go in the order the file stores them.
        stored = array[::-1] if bottom_up else array
        for first in range(0, len(stored), step):
            writer.write_rows(stored[first : first + step])

