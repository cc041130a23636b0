"""Reading: TgaFile and imread. Lines come from the plug-in many at a time, straight into numpy
buffers; what the file says (its kind, origin, ID field, colour map) comes from the plug-in's
description and controls."""

import concurrent.futures

import numpy

from ._binding import ffi, lib
from ._errors import TruncatedError
from ._handle import Handle, is_path

SAMPLE_MODES = {
    "raw": lib.IFF_SAMPLES_RAW,
    "unscaled": lib.IFF_SAMPLES_UNSCALED,
    "shifted": lib.IFF_SAMPLES_SHIFTED,
    "replicated": lib.IFF_SAMPLES_REPLICATED,
    "scaled": lib.IFF_SAMPLES_SCALED,
}

# Lines of one plug-in call when they go straight into the caller's array: large enough that the
# call's overhead vanishes, small enough that an interrupt is seen within a fraction of a second.
_DIRECT_BLOCK_BYTES = 8 << 20
# Lines of one call when they pass through a buffer on their way (reordered or converted): the
# buffer stays in the processor's cache.
_BUFFER_BLOCK_BYTES = 512 << 10
# Blocks below which reading ahead on a thread costs more than it overlaps.
_AHEAD_MINIMUM_BLOCKS = 4


def check_source(source):
    if is_path(source) or isinstance(source, (bytes, bytearray, memoryview)):
        return
    if not callable(getattr(source, "read", None)):
        raise TypeError(
            f"a TGA source is a path, a bytes-like object or a binary file object, not {type(source).__name__}"
        )


def check_samples(samples):
    if samples not in SAMPLE_MODES:
        raise ValueError(f"samples must be one of {', '.join(map(repr, SAMPLE_MODES))}, not {samples!r}")


def rows_range(rows, height):
    """The image rows a `rows` argument names, as a range."""
    if rows is None:
        return range(height)
    if isinstance(rows, range):
        rows = slice(rows.start, rows.stop, rows.step)
    if not isinstance(rows, slice):
        raise TypeError(f"rows must be a slice of row numbers, not {type(rows).__name__}")
    if rows.step == 0:
        raise ValueError("rows: a slice step cannot be zero")
    return range(*rows.indices(height))


class TgaFile:
    """An open TGA file: its description, and its rows read in blocks.

    `shape`, `mode` ("L", "LA", "P", "RGB" or "RGBA"), `compression` (None or "rle"), `bottom_up`,
    `image_id` (bytes), `palette` ((N, 3) uint8 or None) and `header` (the file's 18 header bytes)
    describe the image; `read()` and `iter_rows()` give its pixels, row 0 at the top, columns left to
    right. `samples` says how 15- and 16-bit pixels become 8-bit samples ("scaled", the default, gives
    31 as 255; "replicated", "shifted", "unscaled" and "raw" are the plug-in's other modes).
    """

    def __init__(self, source, *, samples="scaled"):
        check_source(source)
        check_samples(samples)
        self._info = ffi.new("IFFImageInfo *")
        self._handle = Handle(source, self._info, writing=False)
        try:
            self._describe(samples)
        except BaseException:
            self._handle.close()
            raise

    def _describe(self, samples):
        info = self._info
        handle = self._handle
        self.height = info.height
        self.width = info.width
        self.compression = "rle" if info.compression == lib.IFF_COMPRESS_RLE else None
        self.bottom_up = bool(info.bottomUp)
        self.header = self._control_bytes(lib.IFFCTL_HEADER, 18, "reading the header")
        self.image_id = self._read_image_id()
        # The mode widens 15- and 16-bit pixels and colour-map entries alike.
        handle.check(handle.control(lib.IFFCTL_SAMPLEMODE, SAMPLE_MODES[samples]), f"choosing {samples} samples")
        self.samples = samples
        self.five_bit = info.bitsPerSample == 5
        # A 16-bit pixel's top bit is its alpha where the descriptor gives it one attribute bit or more.
        self._alpha_bit = self.five_bit and self.header[16] == 16 and self.header[17] & 0x0F >= 1 and samples != "raw"
        self.palette = None
        self._palette_colors = None
        color = info.colorType
        if color == lib.IFF_COLOR_GRAY:
            self.mode, line_samples = "L", 1
        elif color == lib.IFF_COLOR_PALETTE:
            self.mode, line_samples = "P", 1
            self._read_palette()
        elif color == lib.IFF_COLOR_RGB:
            self.mode = "RGBA" if self._alpha_bit else "RGB"
            line_samples = 2 if self.five_bit and samples == "raw" else 3
        elif color == lib.IFF_COLOR_RGBA:
            # Grey with alpha comes from the plug-in as grey in all three colours, and alpha.
            self.mode, line_samples = ("LA" if self.header[2] & 7 == 3 else "RGBA"), 4
        else:
            raise ValueError(f"{handle.name}: colour type {color}, which this package does not know")
        self._line_samples = line_samples
        self._line_bytes = self.width * line_samples
        # A plug-in that disagreed about the line size would write past the end of the buffers.
        reported = handle.int16(lib.IFFCTL_LINEBYTES)
        if reported is None or (reported & 0xFFFF) != (self._line_bytes & 0xFFFF):
            raise ValueError(
                f"{handle.name}: the plug-in reports {reported} bytes a line where the description gives "
                f"{self._line_bytes}"
            )

    def _control_bytes(self, code, size, what, line=None):
        """The `size` bytes a control copies out."""
        data = ffi.new("uint8_t[]", max(size, 1))
        status = self._handle.control(code, 0, data)
        if status != lib.IFF_OK:
            self._handle.fail(status, what, line, self.height)
        return bytes(ffi.buffer(data, size))

    def _read_image_id(self):
        length = self._handle.query16(lib.IFFCTL_IMAGEID)
        # The ID field lies before every line: a file that ends inside it holds none.
        return self._control_bytes(lib.IFFCTL_IMAGEID, length, "reading the image ID field", 0) if length else b""

    def _read_palette(self):
        """The colour map's entries as colours, widened by the sample mode, each at the index the header's
        first entry gives it: as many as reach, up to 256."""
        colors = numpy.zeros((256, 3), numpy.uint8)
        entries = 0
        header = self.header
        if header[1]:
            handle = self._handle
            handle.check(handle.control(lib.IFFCTL_PALETTE, 0, ffi.from_buffer(colors)), "reading the colour map")
            entries = min(256, (header[3] | header[4] << 8) + (header[5] | header[6] << 8))
        self.palette = colors[:entries].copy()
        self._palette_colors = colors

    def stored_map(self):
        """The colour map's bytes as the file stores them, or None where the file has no map."""
        out = ffi.new("int32_t *")
        self._handle.check(self._handle.control(lib.IFFCTL_MAPDATA | lib.IFFCTL_QUERY, 0, out), "sizing the colour map")
        if not out[0]:
            return None
        return self._control_bytes(lib.IFFCTL_MAPDATA, out[0], "reading the colour map")

    @property
    def shape(self):
        """The shape of what read() gives."""
        return (self.height, self.width) + self._pixel_shape(False)

    def _pixel_shape(self, index):
        if self.mode in ("L", "P") and (index or self.mode == "L"):
            return ()
        if self.mode == "P":
            return (3,)
        if self.mode == "LA":
            return (2,)
        if self.mode == "RGBA":
            return (4,)
        return (self._line_samples,)

    # Lines

    def _get(self, count, lines, first):
        """Reads `count` stored lines from `first` into `lines`, a contiguous uint8 array of their rows;
        a failed call is taken again a line at a time, to deliver every line before the failure and name
        the first missing one."""
        handle = self._handle
        handle.seek(first)
        status = lib.IFFGetLine(handle.live(), count, ffi.from_buffer(lines))
        if status == lib.IFF_OK:
            return
        cause = handle.stream.take_error() if handle.stream is not None else None
        if isinstance(cause, (KeyboardInterrupt, SystemExit)):
            raise cause
        handle.seek(first)
        for offset in range(count):
            status = lib.IFFGetLine(handle.live(), 1, ffi.from_buffer(lines[offset]))
            if status != lib.IFF_OK:
                # What did not arrive reads as zero to a caller that keeps what a cut file holds.
                lines[offset:] = 0
                line = first + offset
                handle.fail(status, f"reading line {line + 1} of {self.height}", line, self.height)

    def _read_lines(self, start, stop, lines, buffer=None):
        """Image rows start to stop (top first) into `lines`, (stop - start, line bytes) uint8."""
        if not self.bottom_up:
            step = max(1, _DIRECT_BLOCK_BYTES // self._line_bytes)
            for row in range(start, stop, step):
                end = min(row + step, stop)
                self._get(end - row, lines[row - start : end - start], row)
            return
        # The file stores the bottom row first: stored line k is image row height - 1 - k. Lines are
        # taken in stored order and turned over a block at a time on their way.
        step = max(1, _BUFFER_BLOCK_BYTES // self._line_bytes)
        if buffer is None:
            buffer = numpy.empty((min(step, stop - start), self._line_bytes), numpy.uint8)
        last = self.height - start
        for stored in range(self.height - stop, last, step):
            end = min(stored + step, last)
            count = end - stored
            block = buffer[:count]
            try:
                self._get(count, block, stored)
            finally:
                # What arrived before a failure is kept, for a caller that wants what a cut file holds.
                lines[self.height - end - start : self.height - stored - start] = block[::-1]

    def _get_block(self, buffer, first, stop):
        block = buffer[: stop - first]
        try:
            self._get(len(block), block, first)
        except TruncatedError as error:
            error.arrived = block[: error.line - first]
            raise
        return block

    def stored_blocks(self, block_bytes=_BUFFER_BLOCK_BYTES, first=0, stop=None, ahead=True):
        """The file's lines from stored line `first` to `stop` (by default all), in the order it stores them,
        a block at a time: each block a (rows, line bytes) view of a buffer, valid until the next. A
        TruncatedError carries the lines of its block that arrived as `arrived`.

        While the caller works on one block, a thread of its own reads the next into a second buffer (unless
        `ahead` is False): the plug-in's calls let the interpreter lock go, so a caller whose work on a block
        does too (Pillow's decoders) overlaps it with the reading. Only that thread uses the handle until the
        blocks end."""
        stop = self.height if stop is None else stop
        step = max(1, block_bytes // self._line_bytes)
        firsts = range(first, stop, step)
        blocks = [(start, min(start + step, stop)) for start in firsts]
        buffers = [numpy.empty((min(step, stop - first), self._line_bytes), numpy.uint8) for _ in range(2)]
        if not ahead or len(blocks) < _AHEAD_MINIMUM_BLOCKS:
            for start, end in blocks:
                yield self._get_block(buffers[0], start, end)
            return
        with concurrent.futures.ThreadPoolExecutor(1, thread_name_prefix="tgaiff-read-ahead") as reader:
            pending = reader.submit(self._get_block, buffers[0], *blocks[0])
            try:
                for number in range(len(blocks)):
                    block = pending.result()
                    pending = None
                    if number + 1 < len(blocks):
                        # The buffer the caller had the block before this one in, which it is done with.
                        pending = reader.submit(self._get_block, buffers[(number + 1) % 2], *blocks[number + 1])
                    yield block
            finally:
                # The handle is the reader's until its last call has returned, whatever the caller does.
                if pending is not None:
                    concurrent.futures.wait([pending])

    def _lines_shape(self, count):
        return (count, self.width, self._line_samples) if self._line_samples > 1 else (count, self.width)

    def _convert(self, lines, out, index, words):
        """Host lines into the array read() gives, for the kinds whose lines are not that array."""
        if self.mode == "LA":
            out[..., 0] = lines[..., 0]
            out[..., 1] = lines[..., 3]
        elif self._alpha_bit:
            out[..., :3] = lines
            # The pixel's top bit, the top bit of its second byte: 1 is opaque.
            numpy.multiply(words[..., 1] >> 7, 255, out=out[..., 3], casting="unsafe")
        else:
            numpy.take(self._palette_colors, lines, axis=0, out=out)

    def _read_words(self, first, end, words):
        """Image rows first to end as the file's own two bytes a pixel, in the plug-in's raw mode."""
        handle = self._handle
        line_bytes = self._line_bytes
        handle.check(handle.control(lib.IFFCTL_SAMPLEMODE, lib.IFF_SAMPLES_RAW), "choosing raw samples")
        self._line_bytes = 2 * self.width
        try:
            self._read_lines(first, end, words.reshape(end - first, self._line_bytes))
        finally:
            self._line_bytes = line_bytes
            mode = SAMPLE_MODES[self.samples]
            handle.check(handle.control(lib.IFFCTL_SAMPLEMODE, mode), f"choosing {self.samples} samples")

    def _direct(self, index):
        if self._alpha_bit:
            return False
        return self.mode not in ("LA", "P") or (self.mode == "P" and index)

    def read(self, rows=None, index=False, out=None):
        """The image, or the rows that `rows` (a slice of row numbers counted from the top) names, as a
        uint8 array: (H, W) grey, (H, W, 2) grey with alpha, (H, W, 3) RGB, (H, W, 4) RGBA; a colour-mapped
        image as its colours, or as its (H, W) indices with index=True. `out`, an array of that shape,
        C-contiguous, receives the pixels in place of a new array."""
        wanted = rows_range(rows, self.height)
        shape = (len(wanted), self.width) + self._pixel_shape(index)
        if out is None:
            out = numpy.empty(shape, numpy.uint8)
        elif not isinstance(out, numpy.ndarray) or out.dtype != numpy.uint8:
            raise TypeError("out must be a numpy array of uint8")
        elif out.shape != shape or not out.flags.c_contiguous or not out.flags.writeable:
            raise ValueError(f"out must be a writable C-contiguous array of shape {shape}")
        if not wanted:
            return out
        if wanted.step == 1 and self._direct(index):
            self._read_lines(wanted.start, wanted.stop, out.reshape(len(wanted), self._line_bytes))
            return out
        self._read_selected(wanted, out, index)
        return out

    def read_lines(self, out, first=0):
        """Image rows from `first` on, top row first, as the plug-in's lines, into `out`, (rows, line bytes)
        uint8: for grey with alpha, grey in all three colours and alpha; for a colour-mapped image, its
        indices."""
        self._read_lines(first, first + len(out), out)

    def _read_selected(self, wanted, out, index):
        """Rows of a stepped range, or of a kind that needs converting: read through a buffer a block at a
        time over the rows the range spans."""
        low, high = min(wanted), max(wanted) + 1
        step = max(1, _BUFFER_BLOCK_BYTES // self._line_bytes)
        lines = numpy.empty(self._lines_shape(min(step, high - low)), numpy.uint8)
        pixels = None if self._direct(index) else numpy.empty((len(lines),) + out.shape[1:], numpy.uint8)
        words = numpy.empty((len(lines), self.width, 2), numpy.uint8) if self._alpha_bit else None
        positions = numpy.arange(len(wanted))
        numbers = numpy.asarray(wanted)
        for first in range(low, high, step):
            end = min(first + step, high)
            count = end - first
            self._read_lines(first, end, lines[:count].reshape(count, self._line_bytes))
            block = lines[:count]
            if words is not None:
                self._read_words(first, end, words[:count])
            if pixels is not None:
                self._convert(block, pixels[:count], index, None if words is None else words[:count])
                block = pixels[:count]
            inside = (numbers >= first) & (numbers < end)
            out[positions[inside]] = block[numbers[inside] - first]

    # The row index of a run-length file

    def row_index(self):
        """The row index of a run-length file, as bytes: the place in the file where each row's packets
        start, which another TgaFile of the same file takes with adopt_index() so that it reads any row
        without decoding the rows before it. Building it walks every packet of the file once, as reading
        its last row does. None for an uncompressed file, whose rows lie at fixed offsets."""
        if self.compression != "rle":
            return None
        handle = self._handle
        last = numpy.empty(self._line_bytes, numpy.uint8)
        self._get(1, last, self.height - 1)
        size = ffi.new("int32_t *")
        handle.check(handle.control(lib.IFFCTL_INDEX | lib.IFFCTL_QUERY, 0, size), "sizing the row index")
        index = ffi.new("uint8_t[]", size[0])
        handle.check(handle.control(lib.IFFCTL_INDEX, 0, index), "copying the row index")
        return bytes(ffi.buffer(index, size[0]))

    def adopt_index(self, index):
        """Takes the row index another TgaFile of this same file built (row_index()): reads then start at
        the row they ask for. An index of another file, or a damaged one, raises TgaError and changes
        nothing."""
        if not isinstance(index, (bytes, bytearray, memoryview)):
            raise TypeError(f"a row index is bytes, not {type(index).__name__}")
        handle = self._handle
        data = ffi.from_buffer(index)
        handle.check(handle.control(lib.IFFCTL_INDEX, len(data), data), "taking the row index")

    def iter_rows(self, block_rows):
        """Arrays of up to `block_rows` rows each, from the top row down, each a new array."""
        if not isinstance(block_rows, int) or isinstance(block_rows, bool):
            raise TypeError("block_rows must be an int")
        if block_rows < 1:
            raise ValueError("block_rows must be 1 or more")
        for first in range(0, self.height, block_rows):
            yield self.read(slice(first, min(first + block_rows, self.height)))

    # Ownership

    def close(self):
        """Closes the file; the object refuses to read afterwards."""
        self._handle.close()

    @property
    def closed(self):
        return not self._handle.handle

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else f"{self.mode} {self.width}x{self.height}"
        return f"<tgaiff.TgaFile {self._handle.name!r} {state}>"


def imread(source, *, rows=None, index=False, samples="scaled"):
    """Reads a TGA image (a path, a bytes-like object or a binary file object) as a uint8 array, row 0
    at the top; `rows` a slice of row numbers from the top, `index` the indices of a colour-mapped
    image in place of its colours, `samples` the widening of 15- and 16-bit pixels."""
    with TgaFile(source, samples=samples) as file:
        return file.read(rows, index=index)

