"""tgaiff: TGA images as numpy arrays, read and written through the tgaiff plug-in library.

    imread(source, *, rows=None, index=False, samples="scaled") -> numpy.ndarray
    imwrite(target, array, *, compression=None, packets="standard", palette=None, bottom_up=False, image_id=b"")
    TgaFile(source)              an open file: its description, read(), iter_rows()
    TgaWriter(target, shape, *, ...)   rows streamed out: write_rows()
    TgaError, TruncatedError     what the plug-in reports (subclasses of OSError)

`tgaiff.pillow.register()` makes Pillow read and write TGA files through the plug-in;
`tgaiff.dask.imread()` reads files and sets of files as dask arrays.
"""

from ._binding import library_path
from ._errors import TgaError, TruncatedError
from ._reader import TgaFile, imread
from ._writer import TgaWriter, imwrite

__version__ = "0.1.0"

__all__ = ["imread", "imwrite", "TgaFile", "TgaWriter", "TgaError", "TruncatedError", "library_path"]
