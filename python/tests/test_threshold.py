"""Thresholds against their peers: scikit-image's values and OpenCV's adaptiveThreshold pixels."""
import numpy as np
import pytest

import binimg

filters = pytest.importorskip("skimage.filters", reason="scikit-image is not installed")

GLOBAL = ["otsu", "li", "yen", "triangle", "isodata", "mean"]
PICTURES = ["camera", "coins", "page", "text", "moon", "brick", "grass", "gravel"]


def picture(name):
    data = pytest.importorskip("skimage.data")
    try:
        image = getattr(data, name)()
    except Exception as error:  # a picture fetched on demand may be missing
        pytest.skip(f"skimage.data.{name}: {error}")
    return image


def assert_same_value(method, ours, theirs):
    if method == "li":
        # numpy's vectorised log differs from the C library's in the last bit, and Li's
        # iteration carries that into the result's last bits; the pixels it splits do not move.
        assert ours == pytest.approx(theirs, rel=1e-12, abs=0)
        assert np.floor(ours) == np.floor(theirs)
    else:
        assert ours == theirs


@pytest.mark.parametrize("name", PICTURES)
@pytest.mark.parametrize("method", GLOBAL)
def test_global_value_is_scikit_images_on_its_pictures(name, method):
    image = picture(name)
    ours = getattr(binimg, "threshold_" + method)(image)
    theirs = getattr(filters, "threshold_" + method)(image)
    assert_same_value(method, ours, theirs)
    assert type(ours) is (float if method in ("li", "mean") else int)


def histogram_image(counts, dtype=np.uint8, low=0):
    """An image whose histogram is counts, from grey value low on, shuffled."""
    values = np.repeat(np.arange(low, low + len(counts)), counts).astype(dtype)
    np.random.default_rng(len(values)).shuffle(values)
    return values.reshape(1, -1)


HISTOGRAMS = {
    "two values": histogram_image([7, 0, 0, 0, 3]),
    "empty bins at both ends": histogram_image([0, 0, 5, 9, 1, 0, 4, 8, 2, 0, 0], low=30),
    "a peak and a long tail": histogram_image([1, 2, 3, 5, 8, 60, 30, 9, 3, 2, 1, 1, 1, 1]),
    "bimodal 8-bit": histogram_image(
        np.round(400 * np.exp(-((np.arange(256) - 70) / 20.0) ** 2) +
                 250 * np.exp(-((np.arange(256) - 180) / 30.0) ** 2)).astype(int)),
    "16-bit": np.random.default_rng(3).normal(30000, 9000, (60, 70)).clip(0, 65535)
              .astype(np.uint16),
    "16-bit two clusters": np.concatenate([
        np.random.default_rng(4).integers(1000, 1200, 500),
        np.random.default_rng(5).integers(40000, 41000, 300)]).astype(np.uint16).reshape(20, 40),
}


@pytest.mark.parametrize("name", HISTOGRAMS)
@pytest.mark.parametrize("method", GLOBAL)
def test_global_value_is_scikit_images_on_generated_histograms(name, method):
    image = HISTOGRAMS[name]
    ours = getattr(binimg, "threshold_" + method)(image)
    with np.errstate(divide="ignore"):
        theirs = getattr(filters, "threshold_" + method)(image)
    assert_same_value(method, ours, theirs)


@pytest.mark.parametrize("method", GLOBAL)
def test_one_value_gives_that_value(method):
    image = np.full((3, 4), 93, np.uint8)
    assert getattr(binimg, "threshold_" + method)(image) == 93
    assert not binimg.binarize(image, method).any()


@pytest.mark.parametrize("method", GLOBAL)
def test_binarize_is_image_above_the_value(method):
    image = picture("coins")
    expected = np.where(image > getattr(binimg, "threshold_" + method)(image), 255, 0)
    np.testing.assert_array_equal(binimg.binarize(image, method), expected)
    np.testing.assert_array_equal(binimg.binarize(image, method, invert=True), 255 - expected)


def local_images():
    rng = np.random.default_rng(7)
    page = picture("page")
    # Rows apart by more than their width are read in place, columns apart are copied first.
    images = {"page": page, "page rows": page[::2, 3:200], "page columns": page[:, ::3]}
    for shape in [(1, 45), (37, 1), (4, 6), (23, 31)]:
        images["noise %dx%d" % shape] = rng.integers(0, 256, shape).astype(np.uint8)
    return images


@pytest.mark.parametrize("window", [3, 5, 15, 25, 51, 101])
def test_sauvola_and_niblack_are_scikit_images_doubles(window):
    for name, image in local_images().items():
        np.testing.assert_array_equal(binimg.threshold_sauvola(image, window),
                                      filters.threshold_sauvola(image, window), err_msg=name)
        np.testing.assert_array_equal(binimg.threshold_sauvola(image, window, k=0.5, r=100.0),
                                      filters.threshold_sauvola(image, window, k=0.5, r=100.0),
                                      err_msg=name)
        np.testing.assert_array_equal(binimg.threshold_niblack(image, window, k=-0.2),
                                      filters.threshold_niblack(image, window, k=-0.2),
                                      err_msg=name)
        binary = binimg.binarize(image, "sauvola", window_size=window)
        np.testing.assert_array_equal(binary == 255,
                                      image > filters.threshold_sauvola(image, window))


def test_big_endian_samples_read_as_their_numbers():
    image = np.random.default_rng(9).integers(0, 65536, (30, 20)).astype(np.uint16)
    swapped = image.astype(">u2")
    assert binimg.threshold_otsu(swapped) == binimg.threshold_otsu(image)
    np.testing.assert_array_equal(binimg.threshold_sauvola(swapped, 7),
                                  binimg.threshold_sauvola(image, 7))


def test_sauvola_on_16_bits_is_within_rounding():
    image = np.random.default_rng(8).integers(0, 65536, (50, 40)).astype(np.uint16)
    # scikit-image's float64 integral image is no longer exact at these sums; ours is.
    np.testing.assert_allclose(binimg.threshold_sauvola(image, 15),
                               filters.threshold_sauvola(image, 15), rtol=1e-9)


@pytest.mark.parametrize("window", [3, 5, 7, 9, 15, 25, 51, 101])
@pytest.mark.parametrize("method", ["adaptive_mean", "adaptive_gaussian"])
def test_adaptive_pixels_are_opencvs_but_rounding_ties(window, method):
    cv2 = pytest.importorskip("cv2", reason="OpenCV's Python module is not installed")
    cv2.setNumThreads(1)
    kind = {"adaptive_mean": cv2.ADAPTIVE_THRESH_MEAN_C,
            "adaptive_gaussian": cv2.ADAPTIVE_THRESH_GAUSSIAN_C}[method]
    for name, image in local_images().items():
        for offset in [0, 5, -3]:
            ours = binimg.binarize(image, method, window_size=window, offset=offset)
            theirs = cv2.adaptiveThreshold(image, 255, kind, cv2.THRESH_BINARY, window, offset)
            differ = ours != theirs
            # Where they differ, OpenCV's fixed-point mean rounded to the other whole value: the
            # pixel lies within one grey value of the threshold.
            if differ.any():
                mean = cv2.blur(image, (window, window), borderType=cv2.BORDER_REPLICATE) \
                    if method == "adaptive_mean" else \
                    cv2.GaussianBlur(image.astype(np.float64), (window, window), 0,
                                     borderType=cv2.BORDER_REPLICATE)
                near = np.abs(image.astype(np.float64) - (mean - offset)) <= 1.0
                assert near[differ].all(), (name, offset)
            assert differ.sum() <= max(1, image.size // 200), (name, offset, differ.sum())
            inverse = binimg.binarize(image, method, window_size=window, offset=offset,
                                      invert=True)
            np.testing.assert_array_equal(inverse, 255 - ours)


def test_refusals_name_what_is_wrong():
    image = np.zeros((5, 5), np.uint8)
    with pytest.raises(ValueError, match="window 4 is not valid"):
        binimg.threshold_sauvola(image, 4)
    with pytest.raises(ValueError, match="r must be above 0"):
        binimg.threshold_sauvola(image, r=0.0)
    with pytest.raises(ValueError, match="method bogus is not one of"):
        binimg.binarize(image, "bogus")
    with pytest.raises(TypeError, match="uint8, uint16 or bool"):
        binimg.threshold_otsu(image.astype(np.float32))
    with pytest.raises(ValueError, match="2 dimensions"):
        binimg.threshold_otsu(np.zeros((2, 2, 3), np.uint8))
