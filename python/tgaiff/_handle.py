"""One plug-in handle: opened on a path through the library's own file calls, or on a file object or
bytes through the package's callbacks; closed once, refused after."""

import os
import sys

from ._binding import ffi, lib
from ._errors import TgaError, TruncatedError, status_words
from ._streams import readable_stream_for, register, stream_for, unregister


def is_path(source):
    return isinstance(source, (str, os.PathLike))


def _display_name(source):
    if is_path(source):
        return os.fspath(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        return "<bytes>"
    name = getattr(source, "name", None)
    return name if isinstance(name, str) else "<file object>"


def _library_name(path):
    """The path as the library's open call takes it, or None where only Python can open it (the
    Windows library's calls take the system's code page, which cannot say every name)."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    if sys.platform == "win32":
        return path.encode("ascii") if path.isascii() else None
    return os.fsencode(path)


class Handle:
    """An open handle; `info` is the image description the plug-in filled or read at open."""

    def __init__(self, source, info, writing):
        self.name = _display_name(source)
        self.filename = os.fspath(source) if is_path(source) else None
        self.info = info
        self.stream = None
        self.own_file = None
        self.handle = 0
        mode = lib.IFF_OPEN_WRITE if writing else lib.IFF_OPEN_READ
        name = _library_name(source) if is_path(source) else None
        if name is not None:
            result = lib.IFFOpen(name, mode, info)
        else:
            if is_path(source):
                self.own_file = open(source, "w+b" if writing else "rb")
                source = self.own_file
            self.stream = stream_for(source) if writing else readable_stream_for(source)
            table = register(self.stream)
            result = lib.IFFOpen(table, mode | lib.IFF_OPEN_PROCS64, info)
        if result <= 0:
            self._release()
            self._raise_open_failure(-result, writing, name)
        self.handle = result

    def _raise_open_failure(self, status, writing, name):
        what = "opening for writing" if writing else "opening for reading"
        cause = self._take_stream_error()
        if status == lib.IFF_ERR_OPEN and name is not None:
            # The library's open failed: Python's open of the same name tells why.
            try:
                with open(name, "r+b" if writing else "rb"):
                    pass
            except OSError as error:
                failure = TgaError(f"{self.name}: {what}: {error.strerror}", status, self.filename)
                failure.errno = error.errno
                raise failure from error
        if status == lib.IFF_ERR_READ and cause is None:
            raise TruncatedError(
                f"{self.name}: {what}: the file is too short for a TGA header (18 bytes) or its image ID field",
                status,
                self.filename,
            )
        raise self._error(status, what, cause)

    def _take_stream_error(self):
        return self.stream.take_error() if self.stream is not None else None

    def _error(self, status, what, cause):
        text = f"{self.name}: {what}: {status_words(status)}"
        if cause is not None:
            text += f" ({type(cause).__name__}: {cause})"
        error = TgaError(text, status, self.filename)
        error.__cause__ = cause
        return error

    def fail(self, status, what, line=None, height=None):
        """Raises what a failed call means: an exception a callback met (an interrupt as itself), the end
        of the file before `line`, or the plug-in's status."""
        cause = self._take_stream_error()
        if isinstance(cause, (KeyboardInterrupt, SystemExit)):
            raise cause
        if status == lib.IFF_ERR_READ and cause is None and line is not None:
            raise TruncatedError(
                f"{self.name}: the file ends before line {line + 1} of {height}", status, self.filename, line
            )
        raise self._error(status, what, cause)

    def check(self, status, what):
        if status != lib.IFF_OK:
            self.fail(status, what)

    def live(self):
        if not self.handle:
            raise ValueError(f"{self.name}: the file is closed")
        return self.handle

    def control(self, code, value=0, data=ffi.NULL):
        return lib.IFFControl(self.live(), code, value, 0, data)

    def int16(self, code):
        """The int16_t a control stores, or None when the plug-in refuses the request."""
        out = ffi.new("int16_t *")
        status = self.control(code, 0, out)
        return out[0] if status == lib.IFF_OK else None

    def query16(self, code):
        """The int16_t the query form of a control stores, or None when the plug-in refuses it."""
        return self.int16(code | lib.IFFCTL_QUERY)

    def seek(self, line):
        self.check(lib.IFFSeek(self.live(), line), f"seeking to line {line + 1} of {self.info.height}")

    def close(self):
        if self.handle:
            handle, self.handle = self.handle, 0
            status = lib.IFFClose(handle)
            cause = self._take_stream_error()
            self._release()
            if status != lib.IFF_OK:
                raise self._error(status, "closing", cause)

    def _release(self):
        if self.stream is not None:
            unregister(self.stream)
        if self.own_file is not None:
            self.own_file.close()
            self.own_file = None

    def __del__(self):
        if getattr(self, "handle", 0):
            lib.IFFClose(self.handle)
            self.handle = 0
            self._release()
