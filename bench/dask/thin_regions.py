"""binimg.dask.thin_regions of an image of random discs (many regions crossing chunk faces) on a
LocalCluster of WORKERS processes, beside binimg.thin and scikit-image's thin of the whole image
in memory on one thread, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask/thin_regions.py [SIZE] [CHUNK] [WORKERS]
"""
import sys
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster

import binimg
import binimg.dask


def discs(size, seed=3):
    """Discs of radius 3 to 12 at random places, about a quarter of the image white: tens of
    thousands of regions, none spanning the image."""
    rng = np.random.default_rng(seed)
    image = np.zeros((size, size), bool)
    count = size * size // 600
    for y, x, r in zip(rng.integers(0, size, count), rng.integers(0, size, count),
                       rng.integers(3, 13, count)):
        y0, y1, x0, x1 = max(y - r, 0), min(y + r + 1, size), max(x - r, 0), min(x + r + 1, size)
        yy, xx = np.ogrid[y0:y1, x0:x1]
        image[y0:y1, x0:x1] |= (yy - y) ** 2 + (xx - x) ** 2 <= r * r
    return image


def timed(what, call):
    start = time.perf_counter()
    result = call()
    print(f"{what}: {time.perf_counter() - start:.2f} s", flush=True)
    return result


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 4096
    chunk = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    image = discs(size)
    found = binimg.label(np.pad(image, 1), min_size=0).regions
    rows = (found["y"] - 1) // chunk != (found["y"] - 1 + found["height"] - 1) // chunk
    cols = (found["x"] - 1) // chunk != (found["x"] - 1 + found["width"] - 1) // chunk
    print(f"{size}^2 discs, {image.mean():.2f} white, {len(found)} regions, "
          f"{int((rows | cols).sum())} crossing {chunk}^2 chunk faces", flush=True)
    want = timed("binimg.thin, whole image, 1 thread", lambda: binimg.thin(image))
    with Client(LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1",
                             dashboard_address=None, memory_limit=(4 << 30) // workers)):
        chunked = da.from_array(image, chunks=chunk)
        got = timed(f"binimg.dask.thin_regions, {chunk}^2 chunks, {workers} workers",
                    lambda: binimg.dask.thin_regions(chunked).compute())
        timed("  its first step alone: binimg.dask.label of the image in a ring of background",
              lambda: binimg.dask.label(da.pad(chunked, 1), min_size=0))
    assert np.array_equal(got, want)
    try:
        from skimage.morphology import thin
    except ImportError:
        print("scikit-image is not installed: its row is left out")
    else:
        timed("skimage.morphology.thin, whole image", lambda: thin(image))


if __name__ == "__main__":
    main()
