"""Each function gives exactly the pixels of the matching program on the same images."""
import numpy as np
import pytest

import binimg
from conftest import read_pgm, run_program, segments, write_pgm


def test_thin_is_skeletonize(tmp_path, blob_image):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("skeletonize", ["in.pgm"], tmp_path)
    np.testing.assert_array_equal(binimg.thin(blob_image), read_pgm(tmp_path / "Thinning.pgm"))
    np.testing.assert_array_equal(binimg.thin(blob_image == 255),
                                  read_pgm(tmp_path / "Thinning.pgm") == 255)


@pytest.mark.parametrize("angle", ["30", "-90", "12.5", "180"])
def test_rotate_forward_is_rotator(tmp_path, blob_image, angle):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("rotator", ["in.pgm", angle], tmp_path)
    np.testing.assert_array_equal(binimg.rotate(blob_image, float(angle), method="forward"),
                                  read_pgm(tmp_path / "image.pgm"))


def test_label_keeps_what_labeler_keeps(tmp_path, blob_image):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("labeler", ["in.pgm"], tmp_path)
    result = binimg.label(blob_image)
    np.testing.assert_array_equal(result.kept, read_pgm(tmp_path / "Labeling.pgm"))


@pytest.fixture(params=[(11, (120, 160)), (12, (97, 64)), (13, (200, 200))],
                ids=["120x160", "97x64", "200x200"])
def line_image(request):
    seed, shape = request.param
    return segments(shape, seed)


@pytest.mark.parametrize("raw", [False, True], ids=["peaks", "raw"])
def test_hough_plane_is_houghplane(tmp_path, line_image, raw):
    write_pgm(tmp_path / "in.pgm", line_image)
    run_program("houghplane", ["in.pgm"] + (["raw"] if raw else []), tmp_path)
    np.testing.assert_array_equal(binimg.hough_plane(line_image, raw=raw),
                                  read_pgm(tmp_path / "HoughPlane.pgm"))


def test_peaks_and_lines_are_linedraws(tmp_path, line_image):
    plane = binimg.hough_plane(line_image)
    write_pgm(tmp_path / "in.pgm", line_image)
    write_pgm(tmp_path / "plane.pgm", plane)
    run_program("linedraw", ["in.pgm", "plane.pgm"], tmp_path)
    numbers = [int(v) for v in (tmp_path / "Hough_R.txt").read_text().replace(",", " ").split()]
    listed = np.array(numbers[1:], dtype=np.int32).reshape(numbers[0], 3)
    peaks = binimg.hough_peaks(plane)
    # The same cells, here strongest first, in linedraw's list in scan order.
    by_scan = peaks[np.lexsort((peaks[:, 1], peaks[:, 0]))]
    np.testing.assert_array_equal(by_scan, listed)
    np.testing.assert_array_equal(binimg.draw_lines(line_image.shape, peaks),
                                  read_pgm(tmp_path / "Hough.pgm"))


def write_peak_list(path, peaks):
    """A peak list in linedraw's form: the count, then rho index, theta index and votes."""
    lines = ["%d, " % len(peaks)] + ["%d %d %d " % tuple(p) for p in peaks]
    path.write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize("seed", range(6))
def test_match_total_is_peakpairs(tmp_path, seed):
    rng = np.random.default_rng(seed)
    sizes = rng.integers(1, 9, 2)
    lists = [np.column_stack([rng.integers(300, 420, n), rng.integers(0, 360, n),
                              rng.integers(11, 256, n)]) for n in sizes]
    if seed == 0:  # a repeated peak: totals tie between pairings
        lists[0][:] = lists[0][0]
    write_peak_list(tmp_path / "a.txt", lists[0])
    write_peak_list(tmp_path / "b.txt", lists[1])
    run_program("peakpair", ["a.txt", "b.txt"], tmp_path)
    found = binimg.match(lists[0], lists[1])
    assert int(found.total) == int((tmp_path / "TP.txt").read_text().split()[0])
    assert len(found.pairs) == min(sizes)
    assert len(set(found.pairs[:, 0])) == len(set(found.pairs[:, 1])) == min(sizes)


def test_read_gives_what_the_programs_write(tmp_path, blob_image):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("skeletonize", ["in.pgm"], tmp_path)
    np.testing.assert_array_equal(binimg.read(tmp_path / "Thinning.pgm"),
                                  binimg.thin(blob_image))
