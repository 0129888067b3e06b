"""File names as open() takes them, the pixel limit, and errors that name the file."""
import os
import pathlib
import stat
import subprocess
import sys
import threading

import numpy as np
import pytest

import binimg

IMAGE = np.array([[255, 0, 255], [0, 255, 255]], dtype=np.uint8)


class Named(os.PathLike):
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("form", [str, os.fsencode, pathlib.Path, Named,
                                  lambda p: Named(os.fsencode(p))],
                         ids=["str", "bytes", "Path", "PathLike-str", "PathLike-bytes"])
def test_every_form_of_name_open_takes(tmp_path, form):
    path = str(tmp_path / "image.png")
    binimg.write(form(path), IMAGE)
    np.testing.assert_array_equal(binimg.read(form(path)), IMAGE)
    assert os.listdir(tmp_path) == ["image.png"]


def test_names_that_are_not_utf8_keep_their_bytes(tmp_path):
    folder = os.fsencode(tmp_path)
    name = folder + b"/\xff\xfe.pgm"
    binimg.write(name, IMAGE)
    assert os.listdir(folder) == [b"\xff\xfe.pgm"]
    np.testing.assert_array_equal(binimg.read(name), IMAGE)
    np.testing.assert_array_equal(binimg.read(os.fsdecode(name)), IMAGE)
    pathlib.Path(os.fsdecode(name)).write_bytes(b"P5\n4 4\n255\nab")
    with pytest.raises(ValueError) as refused:
        binimg.read(name)
    assert os.fsdecode(name) in str(refused.value)


@pytest.mark.parametrize("name", ["w.png\0.pgm", b"w.png\0.pgm"], ids=["str", "bytes"])
def test_a_nul_in_a_name_is_refused_as_open_refuses_it(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="embedded null byte"):
        binimg.write(name, IMAGE)
    with pytest.raises(ValueError, match="embedded null byte"):
        binimg.read(name)
    assert os.listdir(tmp_path) == []


def test_every_error_names_the_file(tmp_path):
    for call in (lambda p: binimg.read(p), lambda p: binimg.write(p, IMAGE)):
        with pytest.raises(OSError) as refused:
            call(tmp_path / "missing" / "x.pgm")
        assert str(tmp_path / "missing" / "x.pgm") in str(refused.value)
    with pytest.raises(ValueError, match=r"x\.jpg"):
        binimg.write(tmp_path / "x.jpg", IMAGE)


def test_a_fifo_is_written_as_it_is_never_replaced(tmp_path):
    fifo = tmp_path / "out.pgm"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(fifo.read_bytes()))
    reader.start()
    binimg.write(fifo, IMAGE)
    reader.join()
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert got[0].startswith(b"P5\n")
    assert os.listdir(tmp_path) == ["out.pgm"]


def test_pixel_limit(tmp_path):
    path = tmp_path / "small.pgm"
    binimg.write(path, IMAGE)
    assert binimg.DEFAULT_MAX_PIXELS == 16384 * 16384
    np.testing.assert_array_equal(binimg.read(path, max_pixels=6), IMAGE)
    np.testing.assert_array_equal(binimg.read(path, max_pixels=None), IMAGE)
    with pytest.raises(ValueError, match=r"small\.pgm: image size 3 x 2 is over the limit of 5"):
        binimg.read(path, max_pixels=5)
    with pytest.raises(ValueError, match="positive"):
        binimg.read(path, max_pixels=0)
    claim = tmp_path / "claim.pgm"
    claim.write_bytes(b"P5 40000 40000 255\n\0")
    with pytest.raises(ValueError, match="over the limit of 268435456 pixels"):
        binimg.read(claim)


def test_memory_that_cannot_be_had_is_memory_error_naming_the_file(tmp_path):
    path = tmp_path / "large.pgm"
    path.write_bytes(b"P5 8000 8000 255\n" + bytes(8000 * 8000))
    # In a process of its own, with room for the file's bytes but not for its decoded pixels.
    script = f"""
import resource, sys
import binimg
with open("/proc/self/statm") as statm:
    pages = int(statm.read().split()[0])
room = pages * resource.getpagesize() + 100 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (room, room))
try:
    binimg.read({str(path)!r})
except MemoryError as e:
    print(e)
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env=os.environ, check=False)
    assert result.stdout.strip() == f"{path}: not enough memory for its image", result.stderr
