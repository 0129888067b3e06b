"""Arrays of every layout and the refusals, shown on rotate (the conversion is shared)."""
import numpy as np
import pytest

import binimg
from conftest import blobs


@pytest.fixture
def image():
    return blobs((30, 41), count=8, seed=7)


def layouts(image):
    """The same pixels as uint8 and bool, C and Fortran order, strided and reversed views."""
    wide = np.zeros((image.shape[0], image.shape[1] * 2), dtype=np.uint8)
    wide[:, ::2] = image
    padded = np.zeros((image.shape[0] + 4, image.shape[1] + 6), dtype=np.uint8)
    padded[2:-2, 3:-3] = image
    return {
        "uint8": image,
        "bool": image == 255,
        "fortran": np.asfortranarray(image),
        "fortran bool": np.asfortranarray(image == 255),
        "every other column": wide[:, ::2],
        "window of a larger array": padded[2:-2, 3:-3],
        "rows reversed twice": image[::-1][::-1],
    }


@pytest.mark.parametrize("function", [lambda a: binimg.rotate(a, 30.0), binimg.thin,
                                      lambda a: binimg.label(a).kept],
                         ids=["rotate", "thin", "label"])
def test_every_layout_gives_the_same_pixels(image, function):
    expected = function(image)
    for name, array in layouts(image).items():
        result = function(array)
        assert result.shape == image.shape, name
        assert result.dtype == array.dtype, name
        got = result if result.dtype == np.uint8 else np.where(result, 255, 0).astype(np.uint8)
        np.testing.assert_array_equal(got, expected, err_msg=name)


def last_pixel_other(mask):
    """0/255, but for the last foreground pixel, 7: the scan must reach the end to see it."""
    array = mask.astype(np.uint8) * 255
    ys, xs = np.nonzero(mask)
    array[ys[-1], xs[-1]] = 7
    return array


# A uint8 mask's foreground is every non-zero pixel; the result keeps the input's foreground value,
# and several non-zero values give the suite's 0/255.
MASKS = {
    "0/1 from astype(np.uint8)": (lambda m: m.astype(np.uint8), 1),
    "0/255": (lambda m: m.astype(np.uint8) * 255, 255),
    "0/7": (lambda m: m.astype(np.uint8) * 7, 7),
    "several values": (lambda m: np.where(m, np.arange(m.size).reshape(m.shape) % 250 + 1,
                                          0).astype(np.uint8), 255),
    "one other value last": (last_pixel_other, 255),
    "Fortran 0/1": (lambda m: np.asfortranarray(m.astype(np.uint8)), 1),
    "all zero": (lambda m: np.zeros(m.shape, np.uint8), 255),
}


@pytest.mark.parametrize("function", [lambda a: binimg.rotate(a, 30.0), binimg.thin,
                                      lambda a: binimg.label(a).kept],
                         ids=["rotate", "thin", "label"])
@pytest.mark.parametrize("mask", MASKS, ids=list(MASKS))
def test_a_uint8_mask_is_its_non_zero_pixels(image, function, mask):
    make, foreground = MASKS[mask]
    array = make(image == 255)
    before = array.copy()
    expected = function(array != 0)
    result = function(array)
    assert result.dtype == np.uint8
    np.testing.assert_array_equal(result, np.where(expected, foreground, 0))
    np.testing.assert_array_equal(array, before)
    if mask != "all zero":
        assert expected.any()


@pytest.mark.parametrize("mask", [*MASKS, "bool", "window of a larger array"])
def test_a_mask_is_read_and_given_back_alike_on_every_thread_count(mask):
    """4099 columns make the scan of the values and the copies into 0/255 and back several
    bands of rows each, taken by several threads."""
    picture = blobs((200, 4099), count=40, seed=11) == 255
    foreground = True
    if mask == "bool":
        array = picture
    elif mask == "window of a larger array":
        padded = np.full((204, 4105), 3, dtype=np.uint8)  # 3s around it must not count
        padded[2:-2, 3:-3] = picture * 255
        array, foreground = padded[2:-2, 3:-3], 255
    else:
        make, foreground = MASKS[mask]
        array = make(picture)
    for function in (lambda a, t: binimg.rotate(a, 30.0, threads=t),
                     lambda a, t: binimg.label(a, threads=t).kept):
        expected = np.where(function(array != 0, 1), foreground, 0).astype(array.dtype)
        for threads in (1, 3, 16):
            result = function(array, threads)
            assert result.dtype == array.dtype
            np.testing.assert_array_equal(result, expected, err_msg=f"{mask}, {threads} threads")


def test_label_finds_the_regions_of_a_0_1_mask(image):
    mask = (image == 255).astype(np.uint8)
    assert len(binimg.label(mask).regions) == len(binimg.label(image).regions) > 0


def test_the_input_is_left_as_it_was(image):
    before = image.copy()
    binimg.rotate(image, 45.0)
    np.testing.assert_array_equal(image, before)


@pytest.mark.parametrize("bad, error, words", [
    (np.zeros((4, 4, 3), dtype=np.uint8), ValueError, "2 dimensions"),
    (np.zeros(7, dtype=np.uint8), ValueError, "2 dimensions"),
    (np.zeros((4, 4), dtype=np.float64), TypeError, "bool or uint8"),
    (np.zeros((4, 4), dtype=np.uint16), TypeError, "bool or uint8"),
    (np.zeros((0, 5), dtype=np.uint8), ValueError, "empty"),
    ([[0, 255], [255, 0]], TypeError, "numpy array"),
], ids=["3-D", "1-D", "float", "uint16", "empty", "list"])
def test_bad_inputs_are_refused(bad, error, words):
    with pytest.raises(error, match=words):
        binimg.rotate(bad, 10.0)


@pytest.mark.parametrize("call, error, words", [
    (lambda: binimg.hough_peaks(np.zeros((720, 360), dtype=bool)), TypeError, "uint8"),
    (lambda: binimg.hough_peaks(np.zeros((360, 720), dtype=np.uint8)), ValueError, "not 360 x 720"),
    (lambda: binimg.draw_lines((5, 5), np.zeros((3, 4), dtype=int)), ValueError, r"\(K, 2\)"),
    (lambda: binimg.draw_lines((5, 5), np.zeros(3, dtype=int)), ValueError, r"\(K, 2\)"),
    (lambda: binimg.draw_lines((5, 5), np.zeros((2, 2))), TypeError, "integers"),
    (lambda: binimg.draw_lines((0, 5), np.zeros((1, 2), dtype=int)), ValueError, "positive"),
    (lambda: binimg.thin(np.zeros((3, 3), dtype=bool), connectivity=6), ValueError, "4 or 8"),
    (lambda: binimg.label(np.zeros((3, 3), dtype=bool), min_size=-1), ValueError, "negative"),
    (lambda: binimg.hough_segments(np.zeros((9, 9), dtype=bool), max_gap=-1), ValueError,
     "max_gap must be"),
    (lambda: binimg.hough_segments(np.zeros((9, 9), dtype=bool), min_length=float("nan")),
     ValueError, "min_length must be"),
], ids=["bool plane", "turned plane", "peaks of 4 columns", "1-D peaks", "float peaks",
        "empty shape", "connectivity", "negative size", "negative gap", "length not a number"])
def test_bad_arguments_are_refused(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_every_function_has_a_docstring_with_an_example_and_a_stub():
    import pathlib
    stubs = (pathlib.Path(__file__).parent.parent / "binimg.pyi").read_text()
    for name in ["thin", "label", "rotate", "hough_plane", "hough_peaks", "draw_lines", "match",
                 "read", "write", "hough_lines", "hough_segments", "hough_segment_ends",
                 "rotated_shape", "rotate_source", "rotate_window", "region_sums"]:
        function = getattr(binimg, name)
        assert "Parameters" in function.__doc__, name
        assert f"def {name}(" in stubs, name
        if name != "write":
            assert ">>> " in function.__doc__, name


@pytest.mark.parametrize("name", ["thin", "label", "rotate", "hough_plane", "hough_peaks",
                                  "draw_lines", "match", "hough_lines", "hough_segments",
                                  "hough_segment_ends", "rotated_shape", "rotate_source",
                                  "rotate_window", "region_sums"])
def test_docstring_examples_run(name):
    import doctest
    finder = doctest.DocTestFinder(exclude_empty=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for test in finder.find(getattr(binimg, name), name, module=False, globs={}):
        runner.run(test)
    assert runner.failures == 0 and runner.tries > 0, name


def test_signatures_name_numpy_types():
    """help() shows what each function takes: numpy arrays and paths, never pybind11's handle."""
    shown = [f.__doc__.splitlines()[0] for f in vars(binimg).values()
             if callable(f) and not isinstance(f, type) and f.__doc__]
    assert len(shown) > 10
    assert [line for line in shown if "handle" in line] == []
    assert binimg.thin.__doc__.startswith("thin(image: numpy.ndarray")
    assert binimg.write.__doc__.startswith("write(path: os.PathLike, image: numpy.ndarray)")


def other_value_in_the_last_columns(mask):
    """0/255, but for one 7 in the last column, a row's last, shorter word of 64 pixels."""
    array = mask.astype(np.uint8) * 255
    array[array.shape[0] // 2, -1] = 7
    return array


HOUGH = {
    "hough_plane": lambda a, t: binimg.hough_plane(a, threads=t),
    "raw plane": lambda a, t: binimg.hough_plane(a, raw=True, threads=t),
    "hough_lines": lambda a, t: binimg.hough_lines(a),
    "hough_segments": lambda a, t: binimg.hough_segments(a),
}
HOUGH_INPUTS = {
    **{name: make for name, (make, _) in MASKS.items()},
    "other value in the last columns": other_value_in_the_last_columns,
    **{name: (lambda name: lambda m: layouts(m.astype(np.uint8) * 255)[name])(name)
       for name in ("bool", "fortran", "every other column", "window of a larger array")},
}


@pytest.mark.parametrize("mask", HOUGH_INPUTS, ids=list(HOUGH_INPUTS))
def test_hough_takes_every_mask_and_layout_as_its_non_zero_pixels(mask):
    """A uint8 array of rows side by side is voted on before its values are known: the planes,
    lines and segments of each form are those of its non-zero pixels as a bool mask, on every
    thread count. 1000 columns end in a shorter word; 150 rows are three bands."""
    picture = blobs((150, 1000), count=12, seed=5) == 255
    picture[40, 10:990] = True
    picture[:, 500] = True
    picture[np.arange(150), np.arange(150) * 3 + 100] = True
    array = HOUGH_INPUTS[mask](picture)
    before = array.copy()
    for name, function in HOUGH.items():
        expected = function(array != 0, 1)
        if mask != "all zero":
            assert expected.any() if name.endswith("plane") else len(expected) > 0, name
        for threads in (1, 3, 16) if name in ("hough_plane", "raw plane") else (1,):
            np.testing.assert_array_equal(function(array, threads), expected,
                                          err_msg=f"{name}, {threads} threads")
    np.testing.assert_array_equal(array, before)
