"""Exceptions for what the plug-in reports, with its statuses in words."""

_STATUS_WORDS = {
    0: "success",
    2: "invalid handle, description or request for this image",
    3: "request not supported",
    4: "seeking refused for this handle",
    5: "memory not available",
    6: "compressed data inconsistent",
    7: "file header not acceptable",
    8: "opening the file failed",
    9: "closing the file failed",
    10: "read failed or returned fewer bytes than asked",
    11: "write failed or wrote fewer bytes than asked",
    12: "seek failed",
}


def status_words(status):
    """The plug-in's status in words."""
    return _STATUS_WORDS.get(status, f"status {status}, which the plug-in interface does not define")


class TgaError(OSError):
    """A file the plug-in could not open, read or write. `status` is the plug-in's status (IFF_ERR_*),
    `filename` the file's name where there is one, and the message says what failed and where."""

    def __init__(self, message, status, filename=None):
        super().__init__(message)
        self.message = message
        self.status = status
        self.filename = filename

    # OSError would make its own text of errno and filename once they are set.
    def __str__(self):
        return self.message


class TruncatedError(TgaError):
    """A file that ends before its last line; `line` is the first missing line, counted from 0 in the
    order the file stores its lines."""

    def __init__(self, message, status, filename=None, line=None):
        super().__init__(message, status, filename)
        self.line = line
