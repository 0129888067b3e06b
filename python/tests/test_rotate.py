"""binimg.rotate by inverse mapping against OpenCV's warpAffine and scikit-image's rotate, nearest
neighbour: the same pixels but where a source coordinate falls half-way between two pixels
(a rounding tie, which each library breaks its own way)."""
import numpy as np
import pytest

import binimg
from conftest import blobs

ANGLES = [30.0, -45.0, 12.5, 90.0, 180.0, 200.0, 333.0]
# OpenCV maps in fixed point with 1/1024 of a pixel; a tie is a coordinate that close to a half.
TIE = 2.0 / 1024


def source_coordinates(shape, out_shape, angle, expand):
    """Where each result pixel comes from, by the documented formula, in double precision."""
    h, w = shape
    oh, ow = out_shape
    theta = np.deg2rad(angle)
    c, s = np.cos(theta), np.sin(theta)
    # Where the source's centre lands: the result's centre, or half the turned extent.
    ocx, ocy = (ow - 1) / 2, (oh - 1) / 2
    if expand:
        ocx = ((w - 1) * abs(c) + (h - 1) * abs(s)) / 2
        ocy = ((w - 1) * abs(s) + (h - 1) * abs(c)) / 2
    y, x = np.mgrid[0:oh, 0:ow]
    dx, dy = x - ocx, y - ocy
    return (w - 1) / 2 + dx * c + dy * s, (h - 1) / 2 - dx * s + dy * c


def at_tie(coordinate):
    return np.abs(coordinate - np.floor(coordinate) - 0.5) < TIE


def differences_off_ties(ours, theirs, shape, angle, expand=False):
    """The differing pixels, and how many of them are not at a rounding tie."""
    differ = ours != theirs
    sx, sy = source_coordinates(shape, ours.shape, angle, expand)
    tie = at_tie(sx) | at_tie(sy)
    return int(differ.sum()), int((differ & ~tie).sum())


@pytest.fixture(params=[(1, (61, 80)), (2, (64, 64)), (3, (45, 33))], ids=["61x80", "64x64", "45x33"])
def picture(request):
    seed, shape = request.param
    return blobs(shape, count=max(shape) // 5, seed=seed)


@pytest.mark.parametrize("angle", ANGLES)
def test_agrees_with_opencv_warp_affine_nearest(picture, angle):
    cv2 = pytest.importorskip("cv2")
    h, w = picture.shape
    # OpenCV's positive angle turns counter-clockwise as displayed.
    matrix = cv2.getRotationMatrix2D(((w - 1) / 2, (h - 1) / 2), -angle, 1.0)
    theirs = cv2.warpAffine(picture, matrix, (w, h), flags=cv2.INTER_NEAREST,
                            borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    ours = binimg.rotate(picture, angle)
    differ, off_ties = differences_off_ties(ours, theirs, picture.shape, angle)
    assert off_ties == 0, f"{differ} pixels differ, {off_ties} of them away from a tie"


@pytest.mark.parametrize("expand", [False, True], ids=["same shape", "expand"])
@pytest.mark.parametrize("angle", ANGLES)
def test_agrees_with_skimage_rotate_order_0(picture, angle, expand):
    transform = pytest.importorskip("skimage.transform")
    theirs = transform.rotate(picture, -angle, resize=expand, order=0, preserve_range=True,
                              mode="constant", cval=0).astype(np.uint8)
    ours = binimg.rotate(picture, angle, expand=expand)
    assert ours.shape == theirs.shape
    differ, off_ties = differences_off_ties(ours, theirs, picture.shape, angle, expand)
    assert off_ties == 0, f"{differ} pixels differ, {off_ties} of them away from a tie"


def test_quarter_turns_are_numpys_rot90():
    image = blobs((37, 52), count=12, seed=9)
    for k, angle in [(0, 0.0), (-1, 90.0), (2, 180.0), (1, 270.0), (-1, -270.0), (1, 630.0)]:
        np.testing.assert_array_equal(binimg.rotate(image, angle, expand=True), np.rot90(image, k))


def test_refusals():
    image = np.zeros((5, 5), dtype=bool)
    for kwargs, words in [({"angle": float("nan")}, "finite"), ({"angle": float("inf")}, "finite"),
                          ({"angle": 3.0, "method": "sideways"}, "inverse"),
                          ({"angle": 3.0, "method": "forward", "expand": True}, "expand")]:
        with pytest.raises(ValueError, match=words):
            binimg.rotate(image, **kwargs)
