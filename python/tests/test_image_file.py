"""read and write: every format both ways, options, and the refusals."""
import numpy as np
import pytest

import binimg
from conftest import blobs


@pytest.mark.parametrize("extension", ["pgm", "pbm", "png"])
@pytest.mark.parametrize("as_bool", [False, True], ids=["uint8", "bool"])
def test_written_images_read_back(tmp_path, extension, as_bool):
    image = blobs((23, 37), count=6, seed=5)
    path = tmp_path / f"image.{extension}"
    binimg.write(path, image == 255 if as_bool else image)
    np.testing.assert_array_equal(binimg.read(path), image)
    np.testing.assert_array_equal(binimg.read(str(path), invert=True), 255 - image)


def test_grey_values_and_threshold(tmp_path):
    path = tmp_path / "ramp.pgm"
    ramp = np.arange(0, 250, 10, dtype=np.uint8).reshape(5, 5)
    path.write_bytes(b"P5\n5 5\n255\n" + ramp.tobytes())
    np.testing.assert_array_equal(binimg.read(path, grey=True), ramp)
    np.testing.assert_array_equal(binimg.read(path), np.where(ramp >= 128, 255, 0))
    np.testing.assert_array_equal(binimg.read(path, threshold=200), np.where(ramp >= 200, 255, 0))
    wide = tmp_path / "wide.pgm"
    wide.write_bytes(b"P5\n2 1\n65535\n\x01\x00\xff\xff")
    assert binimg.read(wide, grey=True).dtype == np.uint16
    assert binimg.read(wide, grey=True).tolist() == [[256, 65535]]


@pytest.mark.parametrize("content, error, words", [
    (None, FileNotFoundError, "No such file"),
    (b"P5\n4 4\n255\nab", ValueError, "end early"),
    (b"GIF89a", ValueError, "not a PNM or PNG"),
    (b"", ValueError, "empty"),
], ids=["missing", "truncated", "not an image", "empty"])
def test_bad_files_are_refused_by_name(tmp_path, content, error, words):
    path = tmp_path / "bad.pgm"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(error, match=words):
        binimg.read(path)


def test_writes_are_refused_without_leaving_a_file(tmp_path):
    image = np.zeros((3, 3), dtype=np.uint8)
    with pytest.raises(ValueError, match=r"\.pgm, \.pbm, \.png or \.tif"):
        binimg.write(tmp_path / "image.jpg", image)
    with pytest.raises(OSError):
        binimg.write(tmp_path / "missing" / "image.png", image)
    assert list(tmp_path.iterdir()) == []
