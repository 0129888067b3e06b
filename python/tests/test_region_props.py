"""binimg.regionprops_table against skimage.measure.regionprops_table (0.19): the same keys,
dtypes and values on scikit-image's sample pictures thresholded and labeled and on random label
images; the refusals. Skipped where scikit-image is absent.

Values agree to 1e-9 relative, integers exactly. Where a value is a sum whose terms cancel (a
central moment that symmetry makes zero, the small eigenvalue of a line), scikit-image's own
rounding is the larger error: the tolerance is then 1e-9 of the sum's largest term (the region's
area times its box's size to the moment's power). Two properties are ill-conditioned where a
value passes through a square root of a small difference (the minor axis, the eccentricity);
they are compared through their squares. The orientation of a region whose inertia tensor has
equal diagonal entries is scikit-image's branch value, +-pi/4; where scikit-image's rounding
makes those entries differ by an ulp it takes the other sign (scikit-image issue 6815), and those
regions are counted and bounded rather than compared; so are regions without an off-diagonal
entry whose axis lies along the columns, pi/2 here and -pi/2 there by the sign of a rounded zero.
"""
import math

import numpy as np
import pytest

import binimg

skimage = pytest.importorskip("skimage")
import skimage.color  # noqa: E402
import skimage.data  # noqa: E402
import skimage.filters  # noqa: E402
import skimage.measure  # noqa: E402

SHAPE = ["label", "area", "area_bbox", "area_convex", "area_filled", "axis_major_length",
         "axis_minor_length", "bbox", "centroid", "centroid_local", "eccentricity",
         "equivalent_diameter_area", "euler_number", "extent", "feret_diameter_max",
         "inertia_tensor", "inertia_tensor_eigvals", "moments", "moments_central",
         "moments_normalized", "moments_hu", "orientation", "perimeter", "perimeter_crofton",
         "solidity"]
GREY = ["intensity_min", "intensity_mean", "intensity_max", "centroid_weighted",
        "centroid_weighted_local", "moments_weighted", "moments_weighted_central",
        "moments_weighted_normalized", "moments_weighted_hu"]


def powers(key):
    """The row and column powers of a moment column ("moments_central-2-1" is (2, 1))."""
    parts = key.split("-")
    return int(parts[1]), int(parts[2])


def tolerance(key, ours, theirs):
    """The absolute tolerance of each region's value of a column (see the module's note)."""
    area = theirs["area"].astype(float)
    size = np.maximum(theirs["bbox-2"] - theirs["bbox-0"], theirs["bbox-3"] - theirs["bbox-1"])
    mass = theirs["moments_weighted-0-0"] if "weighted" in key else area
    if key.startswith(("moments_central", "moments_weighted_central")):
        i, j = powers(key)
        return 1e-9 * mass * size.astype(float) ** (i + j)
    if key.startswith(("moments_normalized", "moments_weighted_normalized")):
        i, j = powers(key)
        return 1e-9 * mass * size.astype(float) ** (i + j) / mass ** ((i + j) / 2 + 1)
    if key.startswith(("moments_hu", "moments_weighted_hu")):
        # The invariants are products of up to four normalized moments of up to third order.
        nu = size.astype(float) ** 3 / np.sqrt(mass) ** 3
        return 1e-9 * np.maximum(nu, 1.0) ** 4
    if key.startswith("inertia_tensor"):
        return 1e-9 * size.astype(float) ** 2
    return np.zeros(len(area))


def assert_same_table(labels, grey=None):
    properties = SHAPE + (GREY if grey is not None else [])
    ours = binimg.regionprops_table(labels, grey, properties)
    theirs = skimage.measure.regionprops_table(labels, grey, properties=properties)
    assert list(ours) == list(theirs)
    sideways = 0
    for key, expected in theirs.items():
        got = ours[key]
        assert got.dtype == expected.dtype, key
        if expected.dtype.kind == "i":
            np.testing.assert_array_equal(got, expected, err_msg=key)
            continue
        if key in ("axis_minor_length", "axis_major_length", "eccentricity"):
            # Through their squares: the quantities under the square roots.
            scale = 16 * np.maximum(theirs["inertia_tensor_eigvals-0"], 1e-300)
            scale = np.ones_like(scale) if key == "eccentricity" else scale
            close = np.isclose(got ** 2, expected ** 2, rtol=1e-9, atol=1e-9 * scale)
            assert close.all(), (key, got[~close], expected[~close])
            continue
        if key == "orientation":
            # Equal diagonal entries: +-pi/4 by scikit-image's rounding; no off-diagonal entry:
            # pi/2 and -pi/2, the same axis, by the sign of its rounding's zero.
            equal_diagonal = ours["inertia_tensor-0-0"] == ours["inertia_tensor-1-1"]
            no_coupling = ours["inertia_tensor-0-1"] == 0
            close = np.isclose(got, expected, rtol=1e-9, atol=0)
            opposite = ~close & np.isclose(got, -expected, rtol=1e-9, atol=0)
            swapped = opposite & (
                (equal_diagonal & np.isclose(np.abs(got), math.pi / 4)) |
                (no_coupling & np.isclose(np.abs(got), math.pi / 2)))
            assert (close | swapped).all(), (got[~close], expected[~close])
            sideways = int(swapped.sum())
            continue
        close = np.isclose(got, expected, rtol=1e-9, atol=0, equal_nan=True) | (
            np.abs(got - expected) <= tolerance(key, ours, theirs))
        assert close.all(), (key, got[~close], expected[~close], theirs["label"][~close])
    return len(theirs["label"]), sideways


def sample(name):
    picture = getattr(skimage.data, name)()
    if picture.ndim == 3:
        picture = (skimage.color.rgb2gray(picture) * 255).astype(np.uint8)
    if picture.dtype == bool:
        picture = picture.astype(np.uint8) * 255
    return picture.astype(np.uint8)


@pytest.mark.parametrize("name", ["camera", "coins", "text", "page", "moon", "horse", "clock",
                                  "hubble_deep_field"])
def test_sample_pictures_agree(name):
    picture = sample(name)
    labels = skimage.measure.label(picture > skimage.filters.threshold_otsu(picture),
                                   connectivity=2)
    count, sideways = assert_same_table(labels, picture)
    assert count > 0
    assert sideways <= count // 50 + 3  # the +-pi/4 regions of scikit-image issue 6815


@pytest.mark.parametrize("seed", range(6))
def test_random_label_images_agree(seed):
    # Labels with gaps, regions in scattered pieces, every integer dtype.
    rng = np.random.default_rng(seed)
    height, width = rng.integers(1, 70, 2)
    values = rng.integers(0, rng.integers(2, 40), (height, width)) * int(rng.integers(1, 50))
    dtype = [np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64][seed]
    labels = (values % np.iinfo(dtype).max).astype(dtype)
    grey = rng.integers(0, 256, (height, width)).astype(np.uint8)
    assert_same_table(labels, grey)


def test_sixteen_bit_grey_values_agree():
    rng = np.random.default_rng(11)
    labels = skimage.measure.label(sample("coins") > 110, connectivity=2)
    grey = rng.integers(0, 65536, labels.shape).astype(np.uint16)
    assert_same_table(labels, grey)


def test_blobs_with_holes_and_lines_agree():
    from conftest import blobs, segments
    labels = skimage.measure.label(blobs((160, 200), 40, seed=5) > 0, connectivity=2)
    assert_same_table(labels)
    labels = skimage.measure.label(segments((120, 120), seed=6, count=8) > 0, connectivity=2)
    assert_same_table(labels)


def test_frames_are_the_same():
    pandas = pytest.importorskip("pandas")
    labels = skimage.measure.label(sample("coins") > 110, connectivity=2)
    properties = ["label", "area", "bbox", "centroid", "moments_hu", "euler_number"]
    ours = pandas.DataFrame(binimg.regionprops_table(labels, properties=properties))
    theirs = pandas.DataFrame(skimage.measure.regionprops_table(labels, properties=properties))
    pandas.testing.assert_frame_equal(ours, theirs, rtol=1e-9)


def test_defaults_all_and_empty_images():
    labels = np.zeros((4, 5), dtype=np.int32)
    labels[1:3, 1:4] = 9
    assert list(binimg.regionprops_table(labels)) == ["label", "bbox-0", "bbox-1", "bbox-2",
                                                      "bbox-3"]
    every = binimg.regionprops_table(labels, properties=["all"])
    assert "feret_diameter_max" in every and "intensity_mean" not in every
    grey = np.full((4, 5), 7, dtype=np.uint8)
    assert binimg.regionprops_table(labels, grey, ["all"])["intensity_mean"][0] == 7
    empty = binimg.regionprops_table(np.zeros((3, 3), dtype=np.uint8), properties=["label",
                                                                                     "centroid"])
    assert {k: (v.dtype, len(v)) for k, v in empty.items()} == {
        "label": (np.int64, 0), "centroid-0": (np.float64, 0), "centroid-1": (np.float64, 0)}


@pytest.mark.parametrize("labels, grey, properties, error, message", [
    (np.ones((2, 2), dtype=bool), None, ["area"], TypeError, "integers"),
    (np.ones((2, 2)), None, ["area"], TypeError, "integers"),
    (np.ones((2, 2, 2), dtype=np.int32), None, ["area"], ValueError, "2 dimensions"),
    (np.full((2, 2), 2 ** 31, dtype=np.int64), None, ["area"], ValueError, "32-bit"),
    (np.ones((2, 2), dtype=np.int32), None, ["intensity_mean"], ValueError, "intensity image"),
    (np.ones((2, 2), dtype=np.int32), np.ones((2, 3), dtype=np.uint8), ["intensity_mean"],
     ValueError, "does not match"),
    (np.ones((2, 2), dtype=np.int32), None, ["roundness"], ValueError, "unknown"),
    (np.ones((2, 2), dtype=np.int32), None, ["coords"], ValueError, "not a number"),
])
def test_refusals(labels, grey, properties, error, message):
    with pytest.raises(error, match=message):
        binimg.regionprops_table(labels, grey, properties)


def test_any_layout_and_negative_labels_give_the_same_table():
    rng = np.random.default_rng(9)
    labels = rng.integers(-3, 6, (31, 47)).astype(np.int32)
    properties = ["label", "area", "bbox", "perimeter", "euler_number", "moments_hu"]
    expected = binimg.regionprops_table(np.maximum(labels, 0).astype(np.int64), None, properties)
    for layout in (labels, np.asfortranarray(labels), labels[::2, ::3].repeat(2, 0).repeat(3, 1),
                   np.pad(labels, ((0, 0), (0, 5)))[:, :47], labels.astype(np.int16)):
        got = binimg.regionprops_table(layout, None, properties)
        same = binimg.regionprops_table(np.ascontiguousarray(np.maximum(layout, 0)), None,
                                        properties)
        for key in got:
            np.testing.assert_array_equal(got[key], same[key], err_msg=key)
    for key, column in binimg.regionprops_table(labels, None, properties).items():
        np.testing.assert_array_equal(column, expected[key], err_msg=key)


def test_threads_give_the_same_table():
    labels = skimage.measure.label(sample("coins") > 110, connectivity=2)
    one = binimg.regionprops_table(labels, None, SHAPE)
    many = binimg.regionprops_table(labels, None, SHAPE, threads=4)
    for key in one:
        np.testing.assert_array_equal(one[key], many[key], err_msg=key)
