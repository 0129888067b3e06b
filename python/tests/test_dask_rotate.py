"""binimg.rotate_window and binimg.dask.rotate: windows of a rotation from crops of the image,
and dask arrays turned chunk by chunk, against binimg.rotate of the whole image."""
import numpy as np
import pytest

import binimg

dask = pytest.importorskip("dask", reason="Dask is not installed (apt-get install python3-dask)")
da = pytest.importorskip("dask.array", reason="dask.array is not installed")
from test_dask import client  # noqa: E402,F401  (the LocalCluster of two worker processes)

ANGLES = [(30.0, False), (45.0, True), (90.0, False), (-90.0, True), (181.5, True), (-17.0, False)]


def pictures():
    """A random mask, a uint8 mask of one value and labels of many values."""
    rng = np.random.default_rng(4)
    mask = rng.random((41, 58)) < 0.4
    labels = (rng.integers(1, 200, mask.shape) * mask).astype(np.uint8)
    return {"bool": mask, "uint8 of 7": (mask * 7).astype(np.uint8), "labels": labels}


def test_windows_that_tile_the_result_rebuild_it():
    """Each window from only the crop rotate_source names; uint8 values come through as they
    are, bool as bool."""
    for name, image in pictures().items():
        for angle, expand in ANGLES:
            want = binimg.rotate_window(image, angle, (slice(None), slice(None)), expand=expand)
            if name == "bool":
                assert np.array_equal(want, binimg.rotate(image, angle, expand=expand))
            rebuilt = np.zeros_like(want)
            for r in range(0, want.shape[0], 9):
                for c in range(0, want.shape[1], 13):
                    window = (slice(r, r + 9), slice(c, c + 13))
                    rows, cols = binimg.rotate_source(image.shape, angle, window, expand=expand)
                    rebuilt[window] = binimg.rotate_window(image[rows, cols], angle, window,
                                                           shape=image.shape,
                                                           origin=(rows.start, cols.start),
                                                           expand=expand)
            assert rebuilt.dtype == image.dtype
            assert np.array_equal(rebuilt, want), (name, angle, expand)
    # Values survive: the quarter turn of labels is numpy's.
    labels = pictures()["labels"]
    assert np.array_equal(binimg.rotate_window(labels, -90.0, (slice(None),) * 2, expand=True),
                          np.rot90(labels))


@pytest.mark.parametrize("call, words", [
    (lambda: binimg.rotate_window(np.ones((4, 4), bool), 10.0, (slice(0, 4, 2), slice(None))),
     "steps of 1"),
    (lambda: binimg.rotate_window(np.ones((4, 4), bool), 10.0, (slice(0, 2),)), "pair of slices"),
    (lambda: binimg.rotate_window(np.ones((2, 2), bool), 0.0, (slice(0, 3), slice(0, 3)),
                                  shape=(4, 4)), "does not hold"),
    (lambda: binimg.rotate_window(np.ones((2, 2), bool), 0.0, (slice(0, 1), slice(0, 1)),
                                  shape=(4, 4), origin=(3, 3)), "not inside the 4 x 4 source"),
    (lambda: binimg.rotate_source((4, 4), float("inf"), (slice(0, 1), slice(0, 1))), "finite"),
    (lambda: binimg.rotated_shape((-1, 4), 0.0), "shape's rows"),
], ids=["step", "one slice", "crop too small", "crop outside", "angle", "negative shape"])
def test_window_refusals(call, words):
    with pytest.raises(ValueError, match=words):
        call()


def assert_same_rotation(image, blocks, angle, expand, scheduler="synchronous", **options):
    """binimg.dask.rotate of the image in those chunks is binimg.rotate of the whole."""
    import binimg.dask as bd
    with dask.config.set(scheduler=scheduler):
        got = bd.rotate(da.from_array(image, chunks=blocks), angle, expand=expand, **options)
        computed = got.compute()
    want = binimg.rotate(image, angle, expand=expand, method=options.get("method", "inverse"))
    assert got.shape == want.shape and got.dtype == want.dtype
    assert computed.dtype == want.dtype
    assert np.array_equal(computed, want), (blocks, angle, expand)
    return got


@pytest.mark.parametrize("chunks", [(1, 58), (41, 1), (5, 7), ((20, 1, 3, 17), (30, 1, 27))],
                         ids=["rows of one pixel", "columns of one pixel", "small", "unequal"])
def test_rotate_on_awkward_chunkings(chunks):
    """One-pixel rows and columns, chunks whose corners every turned row crosses, unequal
    chunks; masks, one-valued uint8 and several values (which binimg.rotate makes 255)."""
    for image in pictures().values():
        for angle, expand in ANGLES:
            assert_same_rotation(image, chunks, angle, expand)


def test_rotate_result_chunks_and_forward_map():
    image = pictures()["bool"]
    got = assert_same_rotation(image, (10, 20), 33.0, True, chunks=((50, 16), 25))
    assert got.chunks[0] == (50, 16) and set(got.chunks[1][:-1]) == {25}
    # Without expand the result keeps the image's chunks; with it, their size.
    assert assert_same_rotation(image, ((20, 21), (8, 50)), 10.0, False).chunks == \
        ((20, 21), (8, 50))
    assert set(assert_same_rotation(image, (16, 16), 60.0, True).chunks[0][:-1]) == {16}
    # The forward map is one task on the whole image, cut back into the image's chunks.
    forward = assert_same_rotation(image, (7, 9), 25.0, False, method="forward")
    assert forward.chunks == da.from_array(image, chunks=(7, 9)).chunks


@pytest.mark.parametrize("call, error, words", [
    (lambda bd: bd.rotate(da.zeros((2, 3, 4), chunks=2, dtype=bool), 1.0), ValueError, "2-D"),
    (lambda bd: bd.rotate(da.zeros((4, 4), chunks=2), 1.0), TypeError, "bool or uint8"),
    (lambda bd: bd.rotate(da.zeros((4, 4), dtype=bool), float("nan")), ValueError, "finite"),
    (lambda bd: bd.rotate(da.zeros((4, 4), dtype=bool), 1.0, method="fwd"), ValueError, "method"),
    (lambda bd: bd.rotate(da.zeros((4, 4), dtype=bool), 1.0, method="forward", expand=True),
     ValueError, "expand"),
], ids=["3-D", "float", "angle", "method", "forward expanded"])
def test_rotate_refusals(call, error, words):
    import binimg.dask as bd
    with pytest.raises(error, match=words):
        call(bd)


def test_rotate_picture_on_the_cluster(client):  # noqa: F811
    """scikit-image's coins in unequal chunks, turned on two worker processes."""
    data = pytest.importorskip("skimage.data", reason="scikit-image is not installed")
    image = (data.coins() >= 128).astype(np.uint8) * 255
    assert_same_rotation(image, ((50, 100, 153), (64,) * 6), 37.0, True, scheduler=client.get)
