"""TGA files as dask arrays: one file as blocks of rows, many files stacked a file a chunk.

    tgaiff.dask.imread("huge.tga", rows_per_chunk=1024)    # (H, W[, C]), chunks of rows
    tgaiff.dask.imread("frames/*.tga")                      # (N, H, W[, C]), a file a chunk

Only headers are read when the array is made; each task opens its file and reads its own rows through
the plug-in's seeks, in whichever process runs it, so an image larger than any one process can hold is
processed in parallel. For a run-length file one task first walks its packets and builds the row index,
which the graph hands to every chunk, so that each starts reading at its own rows. The graph holds
only paths, row numbers and that index: it pickles, and runs as well on a distributed cluster as on the
threads of one process.
"""

import glob
import os

import dask
import dask.array
import numpy
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph
from dask.utils import parse_bytes

from ._reader import TgaFile, imread as _imread


def _read_rows(path, start, stop, index=None):
    with TgaFile(path) as file:
        if index is not None:
            file.adopt_index(index)
        return file.read(slice(start, stop))


def _build_index(path):
    with TgaFile(path) as file:
        return file.row_index()


def _read_stacked(path, shape):
    pixels = _imread(path)
    if pixels.shape != shape:
        raise ValueError(f"{path}: an image of {pixels.shape}, where the stack's first is {shape}")
    return pixels[numpy.newaxis]


def _paths(source):
    """The files a source names, and whether they are stacked."""
    if isinstance(source, (list, tuple)):
        paths = [os.fspath(path) for path in source]
        if not paths:
            raise ValueError("an empty list of files")
        return paths, True
    if not isinstance(source, (str, os.PathLike)):
        raise TypeError(f"a path, a glob pattern or a list of paths, not {type(source).__name__}")
    path = os.fspath(source)
    if glob.has_magic(path) and not os.path.exists(path):
        paths = sorted(glob.glob(path))
        if not paths:
            raise FileNotFoundError(f"no file matches {path}")
        return paths, True
    return [path], False


def _describe(path):
    with TgaFile(path) as file:
        return file.shape, file.compression


def _stamp(path):
    """What changes when the file does: part of the array's name, so that a changed file is read anew."""
    status = os.stat(path)
    return path, status.st_size, status.st_mtime_ns


def imread(source, *, rows_per_chunk=None):
    """A lazy dask array of uint8 pixels, row 0 at the top, as tgaiff.imread gives them.

    `source` is a path, a glob pattern or a list of paths. One file becomes an (H, W[, C]) array in
    chunks of `rows_per_chunk` rows (by default as many as make dask's configured chunk size); several
    become one (N, H, W[, C]) array, a file a chunk, all of the first file's shape.
    """
    paths, stacked = _paths(source)
    if rows_per_chunk is not None and (not isinstance(rows_per_chunk, int) or isinstance(rows_per_chunk, bool)):
        raise TypeError("rows_per_chunk must be an int")
    if rows_per_chunk is not None and rows_per_chunk < 1:
        raise ValueError("rows_per_chunk must be 1 or more")
    shape, compression = _describe(paths[0])
    inner = (0,) * (len(shape) - 1)
    if stacked:
        name = "tgaiff-imread-" + tokenize([_stamp(path) for path in paths])
        layer = {(name, number) + inner + (0,): (_read_stacked, path, shape) for number, path in enumerate(paths)}
        chunks = ((1,) * len(paths),) + tuple((side,) for side in shape)
    else:
        height = shape[0]
        if rows_per_chunk is None:
            row_bytes = int(numpy.prod(shape[1:]))
            rows_per_chunk = max(1, parse_bytes(dask.config.get("array.chunk-size")) // row_bytes)
        starts = range(0, height, rows_per_chunk)
        name = "tgaiff-imread-" + tokenize(_stamp(paths[0]), rows_per_chunk)
        layer = {}
        index = None
        if compression == "rle" and len(starts) > 1:
            # A run-length file's rows start where the packets before them end: one task walks the
            # packets once and hands every chunk the row index, so that each starts at its own rows.
            index = (name + "-index",)
            layer[index] = (_build_index, paths[0])
        for block, start in enumerate(starts):
            layer[(name, block) + inner] = (_read_rows, paths[0], start, min(start + rows_per_chunk, height), index)
        chunks = (tuple(min(rows_per_chunk, height - start) for start in starts),) + tuple((side,) for side in shape[1:])
    graph = HighLevelGraph.from_collections(name, layer, dependencies=())
    return dask.array.Array(graph, name, chunks, dtype=numpy.uint8)
