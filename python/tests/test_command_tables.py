"""The command's CSV tables as pandas reads them: one header line, one row a record."""
import json

import numpy as np
import pytest

from conftest import BIN_DIR, run_program, write_pgm

pd = pytest.importorskip("pandas")
if not (BIN_DIR / "binimg").exists():
    pytest.skip("the binimg command was not built", allow_module_level=True)


def picture():
    image = np.zeros((40, 50), dtype=np.uint8)
    image[5:25, 5:9] = 255      # a bar of 80 pixels
    image[30, 10:45] = 255      # a line of 35
    image[2, 40] = 255          # a speck
    return image


def test_every_table_loads_with_its_header_and_types(tmp_path):
    write_pgm(tmp_path / "in.pgm", picture())
    run_program("binimg", ["label", "in.pgm", "-o", "kept.pgm", "--stats", "regions.csv"], tmp_path)
    run_program("binimg", ["hough", "in.pgm", "-o", "plane.pgm", "--peaks", "peaks.csv"], tmp_path)
    run_program("binimg", ["match", "peaks.csv", "peaks.csv", "-o", "pairs.csv"], tmp_path)

    regions = pd.read_csv(tmp_path / "regions.csv")
    assert list(regions.columns) == ["label", "area", "x", "y", "width", "height", "centroid_x",
                                     "centroid_y", "kept"]
    assert regions["kept"].dtype == bool
    assert sorted(regions["area"]) == [1, 35, 80]
    assert regions.loc[regions["kept"], "area"].min() == 35

    peaks = pd.read_csv(tmp_path / "peaks.csv")
    assert list(peaks.columns[:6]) == ["rho_index", "theta_index", "value", "rho", "theta_deg",
                                       "pixels"]
    assert len(peaks) > 0 and (peaks["value"] > 10).all()
    assert list(peaks["pixels"]) == sorted(peaks["pixels"], reverse=True)

    pairs = pd.read_csv(tmp_path / "pairs.csv")
    assert len(pairs) == len(peaks)
    assert (pairs["distance"] == 0).all()
    assert (pairs["first_votes"].to_numpy() == pairs["second_votes"].to_numpy()).all()


def test_json_forms_carry_what_the_csv_leaves_out(tmp_path):
    write_pgm(tmp_path / "in.pgm", picture())
    run_program("binimg", ["label", "in.pgm", "-o", "kept.pgm", "--stats", "regions.json"],
                tmp_path)
    run_program("binimg", ["hough", "in.pgm", "-o", "plane.pgm", "--peaks", "peaks.json"],
                tmp_path)
    run_program("binimg", ["hough", "in.pgm", "-o", "plane.pgm", "--peaks", "peaks.csv"], tmp_path)
    stats = json.loads((tmp_path / "regions.json").read_text())
    assert stats["threshold"]["automatic"] is True
    assert stats["kept_count"] == 2
    assert pd.DataFrame(stats["regions"])["area"].sum() == 116
    peaks = json.loads((tmp_path / "peaks.json").read_text())
    assert peaks["image"] == {"width": 50, "height": 40}
    # The same records in both forms.
    pd.testing.assert_frame_equal(pd.DataFrame(peaks["peaks"]), pd.read_csv(tmp_path / "peaks.csv"),
                                  check_dtype=False)
