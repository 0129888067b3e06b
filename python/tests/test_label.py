"""The label result: labels, region records and the threshold."""
import numpy as np

import binimg
from conftest import blobs


def test_records_describe_the_labels():
    image = blobs((50, 70), count=14, seed=3)
    result = binimg.label(image)
    labels = result.labels
    assert labels.dtype == np.int32 and labels.shape == image.shape
    assert set(np.unique(labels)) == set(range(len(result.regions) + 1))
    for region in result.regions:
        ys, xs = np.nonzero(labels == region["label"])
        assert region["area"] == len(xs)
        assert (region["x"], region["y"]) == (xs.min(), ys.min())
        assert (region["width"], region["height"]) == (xs.ptp() + 1, ys.ptp() + 1)
        assert np.isclose(region["centroid_x"], xs.mean())
        assert np.isclose(region["centroid_y"], ys.mean())
        assert region["kept"] == (region["area"] >= result.threshold)
    kept_labels = result.regions["label"][result.regions["kept"]]
    np.testing.assert_array_equal(result.kept == 255, np.isin(labels, kept_labels))


def test_a_fixed_minimum_size_replaces_the_automatic_threshold():
    image = np.zeros((10, 10), dtype=bool)
    image[0:3, 0:3] = True   # 9 pixels
    image[6:8, 6:8] = True   # 4 pixels
    image[5, 0] = True       # 1 pixel
    result = binimg.label(image, min_size=4)
    assert result.threshold == 4 and not result.figures["automatic"]
    assert list(result.regions["kept"]) == [True, False, True]
    assert result.kept.dtype == np.bool_
    assert int(result.kept.sum()) == 13
