"""Shared fixtures: test images, and the suite's programs run in a scratch folder."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

BIN_DIR = pathlib.Path(os.environ.get("BINIMG_BIN_DIR", "build/bin")).resolve()


def write_pgm(path, image):
    """Writes a uint8 array as the suite's P5 form."""
    image = np.ascontiguousarray(image, dtype=np.uint8)
    height, width = image.shape
    with open(path, "wb") as out:
        out.write(b"P5\n# test\n%d %d\n255\n" % (width, height))
        out.write(image.tobytes())


def read_pgm(path):
    """Reads a P5 file written by the suite (one comment line)."""
    data = pathlib.Path(path).read_bytes()
    fields = []
    pos = 0
    while len(fields) < 4:
        end = data.index(b"\n", pos)
        line = data[pos:end]
        pos = end + 1
        if line.startswith(b"#"):
            continue
        fields.extend(line.split())
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos:pos + width * height], dtype=np.uint8).reshape(height, width)


def run_program(name, args, folder, stdin=""):
    """Runs one of the suite's programs in folder; fails the test on a non-zero status."""
    result = subprocess.run([str(BIN_DIR / name), *map(str, args)], cwd=folder, input=stdin.encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    assert result.returncode == 0, result.stdout.decode(errors="replace")
    return result.stdout


def blobs(shape, count, seed, radius=(3, 12)):
    """White discs and bars of random sizes on black: regions of every size, holes between."""
    rng = np.random.default_rng(seed)
    height, width = shape
    image = np.zeros(shape, dtype=np.uint8)
    yy, xx = np.mgrid[0:height, 0:width]
    for _ in range(count):
        cy, cx = rng.integers(0, height), rng.integers(0, width)
        r = rng.integers(*radius)
        if rng.random() < 0.5:
            image[(yy - cy) ** 2 + (xx - cx) ** 2 <= r * r] = 255
        else:
            image[max(cy - r, 0):cy + r, max(cx - 1, 0):cx + 2 * r] = 255
    return image


def segments(shape, seed, count=4):
    """Straight strokes 1 to 2 pixels wide, for the Hough transform."""
    rng = np.random.default_rng(seed)
    height, width = shape
    image = np.zeros(shape, dtype=np.uint8)
    for _ in range(count):
        x0, x1 = rng.integers(0, width, 2)
        y0, y1 = rng.integers(0, height, 2)
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for t in np.linspace(0.0, 1.0, steps):
            x = int(round(x0 + t * (x1 - x0)))
            y = int(round(y0 + t * (y1 - y0)))
            image[y, x] = 255
            if rng.random() < 0.5 and x + 1 < width:
                image[y, x + 1] = 255
    return image


@pytest.fixture(params=[(1, (40, 60)), (2, (64, 31)), (3, (1, 17)), (4, (90, 90))],
                ids=["40x60", "64x31", "1x17", "90x90"])
def blob_image(request):
    seed, shape = request.param
    return blobs(shape, count=max(shape) // 6 + 1, seed=seed)
