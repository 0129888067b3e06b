"""Each function gives exactly the pixels of the matching program on the same images."""
import numpy as np
import pytest

import binimg
from conftest import read_pgm, run_program, write_pgm


def test_thin_is_skeletonize(tmp_path, blob_image):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("skeletonize", ["in.pgm"], tmp_path)
    np.testing.assert_array_equal(binimg.thin(blob_image), read_pgm(tmp_path / "Thinning.pgm"))
    np.testing.assert_array_equal(binimg.thin(blob_image == 255),
                                  read_pgm(tmp_path / "Thinning.pgm") == 255)


@pytest.mark.parametrize("angle", ["30", "-90", "12.5", "180"])
def test_rotate_is_rotator(tmp_path, blob_image, angle):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("rotator", ["in.pgm", angle], tmp_path)
    np.testing.assert_array_equal(binimg.rotate(blob_image, float(angle)),
                                  read_pgm(tmp_path / "image.pgm"))


def test_label_keeps_what_labeler_keeps(tmp_path, blob_image):
    write_pgm(tmp_path / "in.pgm", blob_image)
    run_program("labeler", ["in.pgm"], tmp_path)
    result = binimg.label(blob_image)
    np.testing.assert_array_equal(result.kept, read_pgm(tmp_path / "Labeling.pgm"))
