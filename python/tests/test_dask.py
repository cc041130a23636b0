"""Dask: one file in blocks of rows and many files stacked, lazy and picklable, computed on a local
cluster of worker processes."""

import os
import pickle

import numpy
import pytest
from numpy.testing import assert_array_equal

import tgaiff
import tgaiff.dask
from conftest import photo


@pytest.fixture
def files(tmp_path):
    images = [photo(45, 31, 3, seed) for seed in range(4)]
    paths = []
    for number, image in enumerate(images):
        path = tmp_path / f"frame{number}.tga"
        tgaiff.imwrite(path, image, compression="rle" if number % 2 else None)
        paths.append(path)
    return paths, images


@pytest.mark.parametrize("rows_per_chunk, chunks", [(None, (45,)), (7, (7,) * 6 + (3,)), (45, (45,)), (100, (45,))])
def test_one_file_in_blocks_of_rows(files, rows_per_chunk, chunks):
    paths, images = files
    array = tgaiff.dask.imread(paths[1], rows_per_chunk=rows_per_chunk)
    assert array.shape == images[1].shape and array.dtype == numpy.uint8
    assert array.chunks[0] == chunks
    assert_array_equal(array.compute(scheduler="threads"), images[1])
    assert_array_equal(array[10:30:3].compute(), images[1][10:30:3])


def test_many_files_stacked_a_chunk_a_file(files, tmp_path):
    paths, images = files
    for source in (paths, [str(path) for path in paths], str(tmp_path / "frame*.tga")):
        array = tgaiff.dask.imread(source)
        assert array.shape == (4, 45, 31, 3) and array.chunks[0] == (1, 1, 1, 1)
        assert_array_equal(array.compute(), numpy.stack(images))


def test_lazy_only_the_header_is_read_up_front(files):
    paths, images = files
    array = tgaiff.dask.imread(paths[0], rows_per_chunk=10)
    # Other pixels of the same size, written after the array was made, are what it computes.
    tgaiff.imwrite(paths[0], images[3])
    assert_array_equal(array.compute(), images[3])


def index_tasks(array):
    return [key for key in dict(array.__dask_graph__()) if isinstance(key, tuple) and key[0].endswith("-index")]


def test_a_run_length_file_s_chunks_share_one_row_index(files):
    paths, images = files
    # Frame 1 is run-length, frame 0 uncompressed.
    assert len(index_tasks(tgaiff.dask.imread(paths[1], rows_per_chunk=7))) == 1
    assert index_tasks(tgaiff.dask.imread(paths[0], rows_per_chunk=7)) == []
    assert index_tasks(tgaiff.dask.imread(paths[1])) == []


def test_the_array_pickles(files):
    paths, images = files
    array = tgaiff.dask.imread(paths[3], rows_per_chunk=8)
    assert_array_equal(pickle.loads(pickle.dumps(array)).compute(), images[3])


def test_a_stack_of_different_shapes_fails_when_computed(files, tmp_path):
    paths, images = files
    odd = tmp_path / "odd.tga"
    tgaiff.imwrite(odd, images[0][:20])
    array = tgaiff.dask.imread([paths[0], odd])
    with pytest.raises(ValueError, match="the stack's first"):
        array.compute()


@pytest.mark.parametrize(
    "source, options, error",
    [(42, {}, TypeError), ([], {}, ValueError), ("nothing*.tga", {}, FileNotFoundError), (None, {"rows_per_chunk": 0}, ValueError)],
)
def test_wrong_sources_and_options(files, source, options, error):
    with pytest.raises(error):
        tgaiff.dask.imread(files[0][0] if source is None else source, **options)


def test_a_local_cluster_of_processes_computes_it(files, tmp_path):
    import distributed
    paths, images = files
    large = tmp_path / "large.tga"
    big = photo(600, 400, 4, seed=7)
    tgaiff.imwrite(large, big, compression="rle", packets="compact")
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster) as client:
        workers = set(client.run(os.getpid).values())
        assert len(workers) == 2 and os.getpid() not in workers
        array = tgaiff.dask.imread(large, rows_per_chunk=64)
        assert len(index_tasks(array)) == 1
        assert_array_equal(client.compute(array).result(), big)
        assert_array_equal(client.compute(array[250:420:3]).result(), big[250:420:3])
        sums = tgaiff.dask.imread(paths).sum(axis=(1, 2, 3), dtype=numpy.int64)
        assert_array_equal(client.compute(sums).result(), [image.sum(dtype=numpy.int64) for image in images])
