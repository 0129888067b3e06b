"""binimg on Dask: the module's functions on worker processes, and binimg.dask on chunked arrays.

A real LocalCluster of two worker processes (loopback only, started and stopped here) serves the
batch; the chunked forms are compared with the whole-image functions on the synchronous
scheduler, and a few on the cluster."""
import logging
import pathlib
import pickle
import sys

import numpy as np
import pytest

import binimg

dask = pytest.importorskip("dask", reason="Dask is not installed (apt-get install python3-dask)")
distributed = pytest.importorskip(
    "distributed", reason="dask.distributed is not installed (apt-get install python3-distributed)")

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture(scope="module")
def client():
    """Two worker processes of one thread on 127.0.0.1."""
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       silence_logs=logging.ERROR)
    try:
        with distributed.Client(cluster, timeout=30) as c:
            yield c
    finally:
        cluster.close(timeout=30)


def test_import_binimg_keeps_dask_out():
    """import binimg alone loads no part of Dask; binimg.dask is a module of the package."""
    import subprocess
    code = ("import sys, binimg; assert 'dask' not in sys.modules; "
            "import binimg.dask; assert 'dask' in sys.modules")
    subprocess.run([sys.executable, "-c", code], check=True)


def test_results_pickle():
    """What label and match give comes back from a worker whole."""
    image = np.zeros((6, 7), bool)
    image[1:3, 1:3] = True
    image[4, 5] = True
    result = binimg.label(image)
    back = pickle.loads(pickle.dumps(result))
    assert np.array_equal(back.labels, result.labels) and np.array_equal(back.kept, result.kept)
    assert np.array_equal(back.regions, result.regions)
    assert (back.threshold, back.figures) == (result.threshold, result.figures)
    pairs = binimg.match(np.array([[1, 2], [5, 5]]), np.array([[1, 3]]))
    again = pickle.loads(pickle.dumps(pairs))
    assert np.array_equal(again.pairs, pairs.pairs) and again.total == pairs.total
    assert pickle.loads(pickle.dumps(binimg.thin)) is binimg.thin


def test_skeleton_graph_pickles():
    """A graph comes back whole: its tables, paths and summaries, and a picture drawn the same;
    a state that is not a graph is refused, not drawn."""
    skeleton = np.zeros((12, 14), bool)
    skeleton[2, 1:10] = True      # a T: three branches at a junction
    skeleton[3:9, 5] = True
    skeleton[8:11, 10] = True     # a lone segment
    skeleton[1, 12] = True        # an isolated pixel
    ring = np.zeros((5, 5), bool)
    ring[1, 1:4] = ring[3, 1:4] = ring[1:4, 1] = ring[1:4, 3] = True
    skeleton[6:11, 0:5] |= ring   # a loop without nodes
    graph = binimg.skeleton_graph(skeleton)
    back = pickle.loads(pickle.dumps(graph))
    for field in ("nodes", "branches", "summary"):
        assert np.array_equal(getattr(back, field), getattr(graph, field)), field
    assert all(np.array_equal(a, b) for a, b in zip(back.paths, graph.paths))
    assert len(back.paths) == len(graph.paths) == 5
    assert (back.total, back.shape) == (graph.total, graph.shape)
    assert np.array_equal(back.draw(skeleton), graph.draw(skeleton))
    state = list(graph.__getstate__())
    state[10] = state[10] + 100  # the paths' pixels outside the image
    broken = binimg.SkeletonGraph.__new__(binimg.SkeletonGraph)
    with pytest.raises(RuntimeError, match="outside the image"):
        broken.__setstate__(tuple(state))


def scans_folder(folder, count=6):
    """Random blobs as PNG scans, and one file that is not an image."""
    rng = np.random.default_rng(7)
    images = {}
    for k in range(count):
        image = (rng.random((40 + k, 50)) < 0.45).astype(np.uint8) * 255
        path = folder / f"scan{k}.png"
        binimg.write(path, image)
        images[str(path)] = image
    (folder / "broken.png").write_bytes(b"not a picture")
    return images


def test_batch_on_cluster_equals_serial(client, tmp_path):
    """The example's batch on two worker processes writes what the functions give in process,
    and names the file that failed."""
    sys.path.insert(0, str(EXAMPLES))
    try:
        import dask_batch
    finally:
        sys.path.remove(str(EXAMPLES))
    client.upload_file(str(EXAMPLES / "dask_batch.py"))  # as a user ships a script's module
    images = scans_folder(tmp_path)
    for operation in ("thin", "label"):
        written, failures = dask_batch.run(client, tmp_path, operation)
        assert list(failures) == [str(tmp_path / "broken.png")]
        assert len(written) == len(images)
        for path, image in images.items():
            expected = binimg.thin(image) if operation == "thin" else binimg.label(image).kept
            got = binimg.read(dask_batch.output_path(path, operation))
            assert np.array_equal(got != 0, expected != 0), (operation, path)


def test_bag_delayed_and_threads(client):
    """dask.bag, dask.delayed and client.map on threads give the in-process results."""
    import dask.bag
    rng = np.random.default_rng(3)
    images = [rng.random((30, 31)) < 0.5 for _ in range(4)]
    serial = [binimg.label(image) for image in images]
    bagged = dask.bag.from_sequence(images, npartitions=2).map(binimg.label).compute(
        scheduler=client.get)
    delayed = dask.compute(*[dask.delayed(binimg.thin)(image) for image in images],
                           scheduler="threads")
    for got, want, thin, image in zip(bagged, serial, delayed, images):
        assert np.array_equal(got.labels, want.labels)
        assert np.array_equal(got.regions, want.regions)
        assert np.array_equal(thin, binimg.thin(image))


def split(size, rng):
    """Unequal chunk sizes that add up to size."""
    cuts = sorted(set(rng.integers(1, size, rng.integers(0, size)).tolist())) if size > 1 else []
    bounds = [0, *cuts, size]
    return tuple(b - a for a, b in zip(bounds, bounds[1:]))


def assert_same_labels(image, chunks, min_size=None, scheduler="synchronous", persist=False):
    import dask.array as da
    import binimg.dask as bd
    want = binimg.label(image, min_size)
    with dask.config.set(scheduler=scheduler):
        got = bd.label(da.from_array(image, chunks=chunks), min_size, persist=persist)
        labels = got.labels.compute()
        assert np.array_equal(got.kept.compute(), want.kept != 0)
    assert np.array_equal(labels, want.labels), chunks
    assert np.array_equal(got.regions, want.regions), chunks
    assert (got.threshold, got.figures) == (want.threshold, want.figures), chunks


def spiral(size):
    """One 8-connected spiral arm that crosses every chunk face many times."""
    image = np.zeros((size, size), bool)
    top, left, bottom, right = 0, 0, size - 1, size - 1
    while top <= bottom and left <= right:
        image[top, left:right + 1] = True
        image[top:bottom + 1, right] = True
        image[bottom, left:right + 1] = True
        image[top + 2:bottom + 1, left] = True
        top, left, bottom, right = top + 2, left + 2, bottom - 2, right - 2
    return image


def comb(height, width):
    """Teeth joined by one bar along the bottom row, the image's outermost, and a diagonal
    staircase that touches the border rows at many chunk corners."""
    image = np.zeros((height, width), bool)
    image[:, ::2] = True
    image[-1, :] = True
    for k in range(min(height, width)):
        image[k, (k * 3) % width] = True
    return image


@pytest.mark.parametrize("chunks", [(1, 24), (24, 1), (2, 2), (3, 5), ((7, 1, 9, 7), (2, 15, 1, 6)),
                                    ((7, 0, 10, 7), (24,))])
def test_label_on_awkward_chunkings(chunks):
    """Rows of one pixel, columns of one pixel, single pixels, unequal and empty chunks: the
    labels, records and threshold of the whole image, with or without the kept local labels."""
    rng = np.random.default_rng(11)
    for image in (rng.random((24, 24)) < 0.45, spiral(24), comb(24, 24), ~comb(24, 24),
                  np.zeros((24, 24), bool)):
        assert_same_labels(image, chunks)
        assert_same_labels(image, chunks, persist=True)
    assert_same_labels(rng.random((24, 24)) < 0.5, chunks, min_size=3)


def test_label_on_random_chunkings():
    """Random images and random unequal chunkings of every small size, where the image's
    border rule meets chunk faces and corners most often."""
    rng = np.random.default_rng(5)
    for k in range(150):
        height, width = rng.integers(1, 16, 2)
        image = rng.random((height, width)) < rng.uniform(0.2, 0.8)
        assert_same_labels(image, (split(height, rng), split(width, rng)), persist=k % 2 == 1)


def test_label_on_pictures_and_on_the_cluster(client):
    """scikit-image's coins, cut in unequal chunks, labeled on two worker processes."""
    data = pytest.importorskip("skimage.data", reason="scikit-image is not installed")
    image = data.coins() >= 128
    for persist in (False, True):
        assert_same_labels(image, ((50, 100, 153), (64,) * 6), scheduler=client.get,
                           persist=persist)
    assert_same_labels(~data.horse(), (37, 41))


def test_thin_regions_is_the_whole_images_thinning():
    """Regions inside one chunk, regions across many faces (the spiral crosses every chunk),
    regions touching at the image's border (two pixels of the bottom row that label() keeps
    apart are one 8-connected region here), both connectivities."""
    import dask.array as da
    import binimg.dask as bd
    rng = np.random.default_rng(13)
    touching = np.zeros((3, 5), bool)
    touching[1, 3] = touching[2, 1] = touching[2, 2] = True
    cases = [(touching, (1, 2)), (spiral(24), (5, 7)), (comb(20, 23), ((3, 0, 17), (1, 22))),
             (rng.random((30, 26)) < 0.6, (8, 9)), (rng.random((17, 19)) < 0.8, (17, 19))]
    cases += [(image, (split(image.shape[0], rng), split(image.shape[1], rng)))
              for image in (rng.random(rng.integers(1, 24, 2)) < 0.7 for _ in range(40))]
    with dask.config.set(scheduler="synchronous"):
        for image, chunks in cases:
            for connectivity in (4, 8):
                got = bd.thin_regions(da.from_array(image, chunks=chunks), connectivity)
                assert got.chunks == da.from_array(image, chunks=chunks).chunks
                assert np.array_equal(got.compute(), binimg.thin(image, connectivity)), chunks


def test_thin_regions_keeps_the_dtype_and_foreground():
    """A uint8 image's foreground is its one non-zero value wherever the chunks hold it, or 255
    where the image holds several (though each chunk here holds one); bool stays bool."""
    import dask.array as da
    import binimg.dask as bd
    rng = np.random.default_rng(29)
    mask = rng.random((21, 18)) < 0.6
    several = np.where(mask, np.uint8(7), np.uint8(0))
    several[11:, :] *= 3
    cases = [mask, mask.astype(np.uint8), np.where(mask, np.uint8(255), np.uint8(0)), several]
    with dask.config.set(scheduler="synchronous"):
        for image in cases:
            got = bd.thin_regions(da.from_array(image, chunks=(11, 7))).compute()
            want = binimg.thin(image)
            assert got.dtype == want.dtype and np.array_equal(got, want), image.dtype
    with pytest.raises(TypeError, match="float64"):
        bd.thin_regions(da.zeros((2, 3), chunks=2))
    with pytest.raises(ValueError, match="empty"):
        bd.thin_regions(da.zeros((0, 3), dtype=bool, chunks=2))


def test_label_refuses_what_binimg_label_refuses():
    import dask.array as da
    import binimg.dask as bd
    with pytest.raises(ValueError, match="2-D"):
        bd.label(da.zeros((2, 3, 4), chunks=2))
    with pytest.raises(TypeError, match="float64"):
        bd.label(da.zeros((2, 3), chunks=2))
    with pytest.raises(ValueError, match="empty"):
        bd.label(da.zeros((0, 3), dtype=bool, chunks=2))
