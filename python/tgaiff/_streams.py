"""File callbacks over Python file objects and bytes: the plug-in reaches them through one table of
five callbacks, made once for the process. Each open stream has a number, which the open callback
returns as the file number; the other callbacks find the stream by it. An exception inside a callback
becomes the callback's failure result and is kept on the stream, for the caller to raise once the
plug-in's call has returned.
"""

import io
import itertools
import threading

from ._binding import ffi, lib

# The largest position the 64-bit seek callback can report.
_POSITION_LIMIT = 2**63 - 1
# Stream numbers are the callbacks' 32-bit file numbers, never negative.
_NUMBER_LIMIT = 2**31 - 1
# Seek origins: from the start, from the current position, and from the end, which the plug-in asks
# for to find what a file holds after its pixels.
_SEEK_SET, _SEEK_CUR, _SEEK_END = lib.IFF_SEEK_SET, lib.IFF_SEEK_CUR, lib.IFF_SEEK_END

_streams = {}
_streams_lock = threading.Lock()
_numbers = itertools.count(1)


class Stream:
    """A source or target the plug-in reads or writes through callbacks."""

    def __init__(self):
        self.error = None
        self.number = None
        self.table = None
        self.position = 0

    def take_error(self):
        """The exception a callback raised since the last call, or None."""
        error, self.error = self.error, None
        return error

    # Overridden by the kinds of stream; each returns the callback's result.
    def read_into(self, buffer, count):
        return -1

    def write_from(self, buffer, count):
        return -1

    def seek(self, offset, origin):
        if origin == _SEEK_SET:
            target = offset
        elif origin == _SEEK_CUR:
            target = self.position + offset
        elif origin == _SEEK_END and self.size() is not None:
            target = self.size() + offset
        else:
            return -1
        if target < 0 or target > _POSITION_LIMIT or not self.move(target):
            return -1
        self.position = target
        return target

    def move(self, target):
        """Goes to `target`; False where the stream cannot."""
        return True

    def commit_head(self):
        """Called once the start of a file being written is final."""

    def size(self):
        """The stream's length from its start, or None where it cannot say."""
        return None


class BytesStream(Stream):
    """A bytes-like object held in memory, read in place."""

    def __init__(self, data):
        super().__init__()
        self.view = memoryview(data).cast("B")

    def read_into(self, buffer, count):
        end = min(self.position + count, len(self.view))
        taken = max(end - self.position, 0)
        if taken:
            ffi.memmove(buffer, self.view[self.position : end], taken)
        self.position += taken
        return taken

    def size(self):
        return len(self.view)


class FileStream(Stream):
    """A binary file object; the image starts at the position it has when the stream is made."""

    def __init__(self, file):
        super().__init__()
        self.file = file
        self.seekable = _seekable(file)
        self.base = file.tell() if self.seekable else 0
        self.readinto = getattr(file, "readinto", None)
        # Only a raw stream's write says None for "nothing taken, it would block"; the writes of other
        # file objects (a web framework's response, say) may say None having taken every byte.
        self.none_blocks = isinstance(file, io.RawIOBase)
        # The first bytes written to a target that cannot seek are held here until the writer says the
        # start of the file is final: the plug-in rewrites the header, the ID field and the colour map as
        # the controls before the first line change them.
        self.head = None if self.seekable else bytearray()

    def read_into(self, buffer, count):
        target = ffi.buffer(buffer, count)
        done = 0
        # Raw files and pipes may return fewer bytes than asked before their end.
        while done < count:
            if self.readinto is not None:
                got = self.readinto(memoryview(target)[done:])
            else:
                piece = self.file.read(count - done)
                got = len(piece)
                target[done : done + got] = piece
            if got is None:
                raise BlockingIOError("the file object has no bytes ready (non-blocking)")
            if got == 0:
                break
            done += got
        self.position += done
        return done

    def write_from(self, buffer, count):
        source = memoryview(ffi.buffer(buffer, count))
        if self.head is not None:
            end = self.position + count
            if end > len(self.head):
                self.head.extend(bytes(end - len(self.head)))
            self.head[self.position : end] = source
            self.position = end
            return count
        done = self._write(source)
        self.position += done
        return done

    def _write(self, source):
        done = 0
        while done < len(source):
            put = self.file.write(source[done:])
            if put is None:
                if self.none_blocks:
                    raise BlockingIOError("the file object took no bytes (non-blocking)")
                put = len(source) - done
            if put <= 0:
                break
            done += put
        return done

    def commit_head(self):
        """Writes the bytes held for a target that cannot seek, up to where the plug-in stands (what lies
        beyond it the pixels would have covered), and passes every later byte straight on."""
        if self.head is None:
            return
        head, self.head = memoryview(self.head)[: self.position], None
        if self._write(head) != len(head):
            raise OSError(f"the file object took fewer than the {len(head)} bytes of the file's start")

    def size(self):
        if self.head is not None:
            return len(self.head)
        if not self.seekable:
            return None
        here = self.file.tell()
        end = self.file.seek(0, 2)
        self.file.seek(here)
        return end - self.base

    def move(self, target):
        if self.head is not None:
            return True
        # A stream that cannot seek accepts a seek to where it stands.
        if target != self.position:
            if not self.seekable:
                return False
            self.file.seek(self.base + target)
        return True


def _seekable(file):
    try:
        return bool(file.seekable())
    except (AttributeError, OSError, ValueError):
        return False


def stream_for(source):
    """A stream over a bytes-like object or a binary file object. A readable file object that cannot
    seek is read whole first: the plug-in seeks while opening."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return BytesStream(source)
    return FileStream(source)


def readable_stream_for(source):
    stream = stream_for(source)
    if isinstance(stream, FileStream) and not stream.seekable:
        return BytesStream(source.read())
    return stream


def register(stream):
    """Gives the stream a number and a callback table whose address the plug-in's open receives."""
    with _streams_lock:
        number = next(_numbers) % _NUMBER_LIMIT
        _streams[number] = stream
    stream.number = number
    table = ffi.new("TgaiffStreamTable *")
    table.procs.open = _open
    table.procs.close = _close
    table.procs.read = _read
    table.procs.write = _write
    table.procs.seek = _seek
    table.stream = number
    stream.table = table
    return table


def unregister(stream):
    with _streams_lock:
        _streams.pop(stream.number, None)


def _stream(file):
    return _streams.get(file)


# The five callbacks, alive as long as the module: the plug-in may call them from any thread that
# calls into it, each time for the stream of the handle in use.
@ffi.callback("IFFOpenProc", error=-1)
def _open(name, flags, permission):
    number = ffi.cast("TgaiffStreamTable *", name).stream
    return number if _stream(number) is not None else -1


@ffi.callback("IFFCloseProc", error=-1)
def _close(file):
    return 0 if _stream(file) is not None else -1


def _guarded(action):
    """Runs a stream's callback: an exception is kept on the stream and becomes a failure."""

    def callback(file, *args):
        stream = _stream(file)
        if stream is None:
            return -1
        try:
            return action(stream, *args)
        except BaseException as error:  # noqa: B036 - even an interrupt must not unwind through C
            stream.error = error
            return -1

    return callback


_read = ffi.callback("IFFReadProc", _guarded(lambda stream, buffer, count: stream.read_into(buffer, count)), error=-1)
_write = ffi.callback(
    "IFFWriteProc", _guarded(lambda stream, buffer, count: stream.write_from(buffer, count)), error=-1
)
_seek = ffi.callback("IFFSeekProc64", _guarded(lambda stream, offset, origin: stream.seek(offset, origin)), error=-1)

