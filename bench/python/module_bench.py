"""binimg's Python module against scikit-image and scipy, all in one process on the same arrays.

Usage: PYTHONPATH=build/python python3 bench/python/module_bench.py [--sizes 1024 4096 8192]

Rows: binimg.thin against skimage.morphology.skeletonize and thin, binimg.label against
scipy.ndimage.label and skimage.measure.label, on filled discs and on scikit-image's sample
pictures (thresholded at half their range, dark-on-light ones inverted, scaled up by pixel
repetition), then eight 4096 images thinned in eight threads against one after another. Times
are the median of several runs (one run for the slow peers at the largest sizes).
"""
import argparse
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import binimg

try:
    import scipy.ndimage as ndi
except ImportError:  # the rows without scipy are left out
    ndi = None
try:
    import skimage.data
    import skimage.measure
    import skimage.morphology
except ImportError:
    skimage = None


def discs(side, seed=1):
    """Filled discs of random radii covering about half the square."""
    rng = np.random.default_rng(seed)
    image = np.zeros((side, side), dtype=np.uint8)
    yy, xx = np.ogrid[0:side, 0:side]
    covered = 0
    while covered < side * side // 2:
        r = int(rng.integers(side // 40 + 2, side // 10 + 3))
        cy, cx = rng.integers(0, side, 2)
        image[(yy - cy) ** 2 + (xx - cx) ** 2 <= r * r] = 255
        covered = int(np.count_nonzero(image))
    return image


def picture(name, side):
    """A sample picture as white-on-black, scaled up to about side pixels a side."""
    grey = getattr(skimage.data, name)()
    if grey.ndim == 3:
        grey = grey[..., :3].mean(axis=2)
    grey = grey.astype(np.float64)
    if grey.max() <= 1.0:
        grey *= 255.0
    white = grey >= 128
    if white.mean() > 0.5:  # dark ink on light paper
        white = ~white
    factor = max(1, side // max(white.shape))
    big = np.repeat(np.repeat(white, factor, axis=0), factor, axis=1)
    return np.where(big, 255, 0).astype(np.uint8)


def median_time(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def row(job, image_name, seconds, baseline=None):
    ratio = "" if baseline is None else f"{seconds / baseline:8.1f}x binimg"
    print(f"{job:32s} {image_name:18s} {seconds:10.4f} {ratio}")
    sys.stdout.flush()


def compare(name, image, runs, with_thin):
    mask = image == 255
    ours = median_time(lambda: binimg.thin(image), runs)
    row("binimg.thin", name, ours)
    if skimage is not None:
        slow_runs = 1 if image.size >= 4096 * 4096 else runs
        row("skimage.morphology.skeletonize", name,
            median_time(lambda: skimage.morphology.skeletonize(mask), slow_runs), ours)
        if with_thin:  # about 50 times skeletonize's time: left out past 4096 unless asked for
            row("skimage.morphology.thin", name,
                median_time(lambda: skimage.morphology.thin(mask), slow_runs), ours)
    ours = median_time(lambda: binimg.label(image), runs)
    row("binimg.label", name, ours)
    if ndi is not None:
        eight = np.ones((3, 3), dtype=bool)
        row("scipy.ndimage.label", name, median_time(lambda: ndi.label(mask, eight), runs), ours)
    if skimage is not None:
        row("skimage.measure.label", name,
            median_time(lambda: skimage.measure.label(mask, connectivity=2), runs), ours)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="*", default=[1024, 4096, 8192])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--thin-up-to", type=int, default=1024,
                        help="largest side on which skimage.morphology.thin runs (it is slow)")
    args = parser.parse_args()
    print(f"machine: {os.cpu_count()} cores; numpy {np.__version__}")
    print(f"{'job':32s} {'image':18s} {'seconds':>10s} ratio")
    for side in args.sizes:
        compare(f"discs {side}", discs(side), args.runs, side <= args.thin_up_to)
    if skimage is not None:
        for name in ("camera", "coins", "horse", "text"):
            compare(f"{name} 4096", picture(name, 4096), args.runs, False)
    images = [discs(4096, seed) for seed in range(8)]
    one = median_time(lambda: [binimg.thin(image) for image in images], 3)
    with ThreadPoolExecutor(max_workers=8) as pool:
        eight = median_time(lambda: list(pool.map(binimg.thin, images)), 3)
    print(f"eight 4096 discs thinned: one thread {one:.3f} s, eight threads {eight:.3f} s, "
          f"{one / eight:.1f} times")


if __name__ == "__main__":
    main()
