"""The lines and segments in the image's terms, strongest first, as the command lists them."""
import numpy as np
import pytest

import binimg
from conftest import run_program, write_pgm


@pytest.fixture
def strokes():
    """A row at y = 50 (260 pixels), a column at x = 200 (101) and two collinear pieces at
    y = 150 with a gap of 60 pixels."""
    image = np.zeros((300, 300), dtype=bool)
    image[50, 20:280] = True
    image[20:121, 200] = True
    image[150, 20:101] = True
    image[150, 161:261] = True
    return image


def test_lines_are_fitted_and_strongest_first(strokes):
    lines = binimg.hough_lines(strokes)
    assert lines.dtype.names == ("rho", "theta", "pixels", "rho_index", "theta_index")
    assert list(lines["pixels"]) == sorted(lines["pixels"], reverse=True)
    first = lines[0]
    assert (first["rho"], first["theta"], first["pixels"]) == pytest.approx((50, np.pi / 2, 262))
    assert np.all((lines["theta"] >= 0) & (lines["theta"] < np.pi))
    np.testing.assert_array_equal(binimg.hough_lines(strokes, max_lines=2), lines[:2])


def test_peaks_strongest_first_and_max_peaks_keeps_the_strongest():
    plane = np.zeros((720, 360), dtype=np.uint8)
    plane[10, 5], plane[20, 7], plane[30, 9], plane[40, 1] = 30, 200, 90, 200
    np.testing.assert_array_equal(binimg.hough_peaks(plane, max_peaks=3),
                                  [[20, 7, 200], [40, 1, 200], [30, 9, 90]])


def test_segments_and_their_ends(strokes):
    segments = binimg.hough_segments(strokes)
    assert segments.dtype.names == ("x0", "y0", "x1", "y1", "length", "width", "pixels", "line")
    ends = sorted(tuple(round(v, 6) for v in s) for s in segments[["x0", "y0", "x1", "y1"]])
    assert ends == [(20, 50, 279, 50), (20, 150, 100, 150), (161, 150, 260, 150),
                    (200, 20, 200, 120)]
    lines = binimg.hough_lines(strokes)
    for s in segments:
        line = lines[s["line"]]
        for x, y in ((s["x0"], s["y0"]), (s["x1"], s["y1"])):
            assert x * np.cos(line["theta"]) + y * np.sin(line["theta"]) == pytest.approx(line["rho"])
    # A gap bridged, a piece too short dropped.
    assert len(binimg.hough_segments(strokes, max_gap=61)) == 3
    assert len(binimg.hough_segments(strokes, min_length=90)) == 3
    assert binimg.hough_segment_ends(strokes) == [
        ((round(s["x0"]), round(s["y0"])), (round(s["x1"]), round(s["y1"]))) for s in segments]


def test_segments_are_the_commands(tmp_path, strokes):
    write_pgm(tmp_path / "in.pgm", np.where(strokes, 255, 0).astype(np.uint8))
    csv = run_program("binimg", ["hough", "in.pgm", "-o", "p.pgm", "--segments", "-"],
                      tmp_path).decode().splitlines()
    assert csv[0] == "x0,y0,x1,y1,length,width,pixels,line"
    rows = [tuple(float(v) for v in row.split(",")) for row in csv[1:]]
    segments = binimg.hough_segments(strokes)
    assert len(rows) == len(segments)
    for row, s in zip(rows, segments):
        assert row == pytest.approx(tuple(s), abs=0.005)
