"""binimg.region_sums and binimg.dask.regionprops_table: chunked labels measured as the whole
label image is, column for column and bit for bit."""
import numpy as np
import pytest

import binimg
from conftest import blobs

dask = pytest.importorskip("dask", reason="Dask is not installed (apt-get install python3-dask)")
da = pytest.importorskip("dask.array", reason="dask.array is not installed")
from test_dask import client  # noqa: E402,F401  (the LocalCluster of two worker processes)


def labels_and_grey():
    """Blobs of every size, one label scattered over the whole image (a region in many pieces),
    and a staircase that crosses chunk corners; grey values of 16 bits."""
    labels = binimg.label(blobs((57, 64), 14, seed=6, radius=(1, 9))).labels
    rng = np.random.default_rng(9)
    labels[rng.random(labels.shape) < 0.02] = 500
    for k in range(50):
        labels[k + 3, k + 8:k + 11] = 501
    grey = rng.integers(0, 65536, labels.shape).astype(np.uint16)
    return labels, grey


def assert_same_table(labels, grey, blocks, properties, scheduler="synchronous"):
    import binimg.dask as bd
    want = binimg.regionprops_table(labels, grey, properties)
    with dask.config.set(scheduler=scheduler):
        got = bd.regionprops_table(da.from_array(labels, chunks=blocks),
                                   None if grey is None else da.from_array(grey, chunks=11),
                                   properties)
    assert list(got) == list(want), blocks
    for key, values in want.items():
        assert got[key].dtype == values.dtype, key
        # Bit for bit, NaN included.
        assert got[key].tobytes() == values.tobytes(), (key, blocks)


@pytest.mark.parametrize("blocks", [(1, 64), (57, 1), (4, 5), ((20, 1, 2, 34), (9, 1, 54))],
                         ids=["rows of one pixel", "columns of one pixel", "many corners",
                              "unequal"])
def test_chunked_table_is_the_whole_images(blocks):
    """Every property, with 8- and 16-bit grey values and without."""
    labels, grey = labels_and_grey()
    for intensity in (grey, (grey >> 8).astype(np.uint8), None):
        assert_same_table(labels, intensity, blocks, ["all"])


def test_names_order_and_dtypes_as_asked():
    """Older names keep their spelling, the asked order is kept, labels of any integer type."""
    labels, grey = labels_and_grey()
    asked = ["convex_area", "centroid", "label", "mean_intensity", "perimeter", "moments_hu"]
    assert_same_table(labels.astype(np.int64), grey, (13, 17), asked)
    assert_same_table(labels.astype(np.uint16), None, (13, 17), ["euler_number", "area"])
    # No region at all: the whole image's empty columns.
    assert_same_table(np.zeros((9, 8), np.int32), None, 4, ["label", "solidity", "bbox"])


def test_region_sums_pickle_and_refusals():
    import pickle
    labels, _ = labels_and_grey()
    sums = binimg.region_sums(labels, properties=["moments"])
    again = pickle.loads(pickle.dumps(sums))
    assert np.array_equal(again.labels, sums.labels) and len(again) == len(sums)
    for key, values in sums.table(["moments"]).items():
        assert np.array_equal(again.table(["moments"])[key], values)
    with pytest.raises(ValueError, match="perimeter does not come from sums"):
        binimg.region_sums(labels, properties=["perimeter"])
    with pytest.raises(ValueError, match="not gathered"):
        sums.table(["intensity_mean"])
    with pytest.raises(ValueError, match="do not merge"):
        sums.merge(binimg.region_sums(labels, properties=["area"]))
    with pytest.raises(ValueError, match="not inside"):
        binimg.region_sums(labels, origin=(1, 0))


@pytest.mark.parametrize("call, error, words", [
    (lambda bd: bd.regionprops_table(da.zeros((2, 3, 4), chunks=2, dtype=int)), ValueError, "2-D"),
    (lambda bd: bd.regionprops_table(da.zeros((4, 4), chunks=2)), TypeError, "integers"),
    (lambda bd: bd.regionprops_table(da.zeros((4, 4), dtype=int), da.zeros((4, 5), np.uint8)),
     ValueError, "does not match"),
    (lambda bd: bd.regionprops_table(da.zeros((4, 4), dtype=int), None, ["intensity_max"]),
     ValueError, "needs an intensity image"),
    (lambda bd: bd.regionprops_table(da.zeros((4, 4), dtype=int), None, ["image"]),
     ValueError, "is an image"),
], ids=["3-D", "float", "grey shape", "no grey", "image property"])
def test_refusals(call, error, words):
    import binimg.dask as bd
    with pytest.raises(error, match=words):
        call(bd)


def test_chunked_table_on_the_cluster(client):  # noqa: F811
    """The sums and the crops travel between two worker processes."""
    labels, grey = labels_and_grey()
    assert_same_table(labels, grey, ((30, 27), (10, 50, 4)),
                      ["label", "area", "moments_weighted_hu", "perimeter", "feret_diameter_max"],
                      scheduler=client.get)
