"""TIFF and JPEG against PIL: what PIL writes we read, what we write PIL reads."""
import numpy as np
import pytest

import binimg

Image = pytest.importorskip("PIL.Image", reason="PIL is not installed")


@pytest.fixture
def grey():
    y, x = np.mgrid[0:45, 0:70]
    return ((x * 3 + y * 2 + (x * y) % 7) % 256).astype(np.uint8)


@pytest.mark.parametrize("compression", [None, "tiff_lzw", "tiff_adobe_deflate", "packbits"])
def test_grey_pages_written_by_pil_read_as_they_are(tmp_path, grey, compression):
    Image.fromarray(grey).save(tmp_path / "g.tif", compression=compression)
    np.testing.assert_array_equal(binimg.read(tmp_path / "g.tif", grey=True), grey)
    wide = grey.astype(np.uint16) * 257
    Image.fromarray(wide).save(tmp_path / "w.tif", compression=compression)
    got = binimg.read(tmp_path / "w.tif", grey=True)
    assert got.dtype == np.uint16
    np.testing.assert_array_equal(got, wide)


@pytest.mark.parametrize("compression",
                         [None, "group3", "group4", "packbits", "tiff_lzw", "tiff_adobe_deflate"])
def test_bilevel_pages_written_by_pil_read_as_pbm_does(tmp_path, grey, compression):
    ink = grey > 100
    Image.fromarray(ink).save(tmp_path / "b.tif", compression=compression)
    np.testing.assert_array_equal(binimg.read(tmp_path / "b.tif", grey=True), ink)
    np.testing.assert_array_equal(binimg.read(tmp_path / "b.tif"), np.where(ink, 255, 0))


def luminance(rgb):
    rgb = rgb.astype(np.int64)
    return ((299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2] + 500) // 1000)


def test_colour_and_palette_pages_become_grey(tmp_path, grey):
    rgb = np.stack([grey, 255 - grey, (grey * 3) % 256], axis=-1).astype(np.uint8)
    Image.fromarray(rgb).save(tmp_path / "c.tif", compression="tiff_lzw")
    np.testing.assert_array_equal(binimg.read(tmp_path / "c.tif", grey=True), luminance(rgb))
    Image.fromarray(rgb).convert("P").save(tmp_path / "p.tif")
    palette = np.array(Image.open(tmp_path / "p.tif").convert("RGB"))
    np.testing.assert_array_equal(binimg.read(tmp_path / "p.tif", grey=True), luminance(palette))


def test_pages_by_index(tmp_path, grey):
    pages = [Image.fromarray((grey + 40 * i).astype(np.uint8)) for i in range(3)]
    pages[0].save(tmp_path / "m.tif", save_all=True, append_images=pages[1:])
    for i in range(3):
        np.testing.assert_array_equal(binimg.read(tmp_path / "m.tif", grey=True, index=i),
                                      np.asarray(pages[i]))
    with pytest.raises(ValueError, match="image 3 not found: the file holds 3"):
        binimg.read(tmp_path / "m.tif", index=3)


def test_what_we_write_pil_reads(tmp_path, grey):
    binary = np.where(grey > 100, 255, 0).astype(np.uint8)
    binimg.write(tmp_path / "b.tif", binary)
    with Image.open(tmp_path / "b.tif") as page:
        assert page.info["compression"] == "group4"
        np.testing.assert_array_equal(np.asarray(page), binary == 255)


def test_jpeg_grey_and_colour(tmp_path, grey):
    Image.fromarray(grey).save(tmp_path / "g.jpg", quality=90)
    np.testing.assert_array_equal(binimg.read(tmp_path / "g.jpg", grey=True),
                                  np.asarray(Image.open(tmp_path / "g.jpg")))
    rgb = np.stack([grey, 255 - grey, grey // 2], axis=-1).astype(np.uint8)
    Image.fromarray(rgb).save(tmp_path / "c.jpg", quality=90)
    decoded = np.asarray(Image.open(tmp_path / "c.jpg"))
    np.testing.assert_array_equal(binimg.read(tmp_path / "c.jpg", grey=True), luminance(decoded))
    Image.fromarray(rgb).convert("CMYK").save(tmp_path / "k.jpg")
    with pytest.raises(ValueError, match="k.jpg: JPEG: CMYK images are not supported"):
        binimg.read(tmp_path / "k.jpg")


@pytest.mark.parametrize("suffix", ["tif", "jpg"])
def test_truncated_files_are_refused_with_their_name(tmp_path, grey, suffix):
    Image.fromarray(grey).save(tmp_path / ("whole." + suffix))
    data = (tmp_path / ("whole." + suffix)).read_bytes()
    (tmp_path / ("cut." + suffix)).write_bytes(data[:len(data) // 2])
    with pytest.raises(ValueError, match="cut." + suffix):
        binimg.read(tmp_path / ("cut." + suffix))
