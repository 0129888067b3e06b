"""The README's worked example on scikit-image's sample pictures, where scikit-image is there."""
import numpy as np
import pytest

import binimg

data = pytest.importorskip("skimage.data")


def test_the_worked_example_gives_what_the_readme_shows():
    skeleton = binimg.thin(~data.horse())
    assert int(skeleton.sum()) == 1616
    coins = binimg.label(data.coins() >= 128)
    assert (len(coins.regions), coins.threshold, int(coins.regions["kept"].sum())) == (119, 943, 25)
    kept = coins.regions[coins.regions["kept"]][["label", "area", "x", "y", "width", "height"]]
    assert kept[:2].tolist() == [(1, 1140, 0, 0, 135, 14), (27, 2288, 305, 16, 59, 56)]
    peaks = binimg.hough_peaks(binimg.hough_plane(skeleton))[:2]
    np.testing.assert_array_equal(peaks, [[391, 5, 255], [571, 66, 177]])
    ends = binimg.hough_segment_ends(skeleton)[:3]
    assert ends == [((37, 113), (31, 250)), ((96, 166), (107, 280)), ((268, 167), (269, 297))]
