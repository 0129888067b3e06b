"""The thresholds and the Group 4 reader against scikit-image, OpenCV and PIL, in one process on
the same arrays, one thread each (cv2.setNumThreads(1); binimg's thresholds use one).

Usage: PYTHONPATH=build/python python3 bench/python/threshold_bench.py [--side 4096]

Rows: Otsu (the value, and the binary image), Sauvola at windows 25 and 101 and Niblack (the
threshold image, and the binary image), the local mean and Gaussian mean of adaptiveThreshold,
and reading a 600 dpi A4 page (4960 x 7016) stored as CCITT Group 4. Times are the best of several runs (one run for scikit-image's local methods).
The picture is a page lit unevenly: strokes on paper darker to one side, with grain.
"""
import argparse
import os
import tempfile
import time

import numpy as np

import binimg

try:
    import skimage.filters as filters
except ImportError:
    filters = None
try:
    import cv2
    cv2.setNumThreads(1)
except ImportError:
    cv2 = None
try:
    from PIL import Image
except ImportError:
    Image = None


def best(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times) * 1000


def page(side):
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:side, 0:side]
    paper = 230 - 120 * x // side
    ink = ((x // 3 + y // 40) % 17 == 0) | ((y % 48 < 2) & (x % 300 < 250))
    return (np.where(ink, paper // 3, paper) + rng.integers(0, 12, (side, side))).astype(np.uint8)


def a4_page():
    rng = np.random.default_rng(2)
    sheet = np.full((7016, 4960), 255, np.uint8)
    y, x = np.mgrid[300:6700, 300:4660]
    text = ((x // 7 + y // 13 + rng.integers(0, 3, x.shape)) % 5 != 0) | (y % 100 > 60)
    sheet[300:6700, 300:4660] = np.where(text, 255, 0)
    return sheet


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=4096)
    side = parser.parse_args().side
    image = page(side)
    rows = []

    def row(name, ours, peer_name=None, peer=None, runs=5, peer_runs=5):
        t_ours = best(ours, runs)
        t_peer = best(peer, peer_runs) if peer is not None else None
        rows.append((name, t_ours, peer_name, t_peer))

    row("otsu value", lambda: binimg.threshold_otsu(image), "skimage threshold_otsu",
        (lambda: filters.threshold_otsu(image)) if filters else None)
    row("otsu binary", lambda: binimg.binarize(image, "otsu"), "cv2 THRESH_OTSU",
        (lambda: cv2.threshold(image, 0, 255, cv2.THRESH_BINARY | cv2.THRESH_OTSU)) if cv2 else None)
    for window in (25, 101):
        row(f"sauvola {window}", lambda: binimg.threshold_sauvola(image, window),
            "skimage threshold_sauvola",
            (lambda: filters.threshold_sauvola(image, window)) if filters else None, 3, 1)
    row("niblack 25", lambda: binimg.threshold_niblack(image, 25), "skimage threshold_niblack",
        (lambda: filters.threshold_niblack(image, 25)) if filters else None, 3, 1)
    # The binary image: binarize against scikit-image's threshold image and the comparison.
    for window in (25, 101):
        row(f"sauvola {window} binary",
            lambda: binimg.binarize(image, "sauvola", window_size=window),
            "image > skimage threshold_sauvola",
            (lambda: image > filters.threshold_sauvola(image, window)) if filters else None, 3, 1)
    row("niblack 25 binary", lambda: binimg.binarize(image, "niblack", window_size=25),
        "image > skimage threshold_niblack",
        (lambda: image > filters.threshold_niblack(image, 25)) if filters else None, 3, 1)
    for window in (25, 101):
        row(f"adaptive mean {window}",
            lambda: binimg.binarize(image, "adaptive_mean", window_size=window, offset=5),
            "cv2 adaptiveThreshold MEAN_C",
            (lambda: cv2.adaptiveThreshold(image, 255, cv2.ADAPTIVE_THRESH_MEAN_C,
                                           cv2.THRESH_BINARY, window, 5)) if cv2 else None)
    row("adaptive gaussian 25",
        lambda: binimg.binarize(image, "adaptive_gaussian", window_size=25, offset=5),
        "cv2 adaptiveThreshold GAUSSIAN_C",
        (lambda: cv2.adaptiveThreshold(image, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C,
                                       cv2.THRESH_BINARY, 25, 5)) if cv2 else None, 3, 3)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.tif")
        binimg.write(path, a4_page())

        def pil_read():
            with Image.open(path) as sheet:
                sheet.load()
        row(f"read A4 G4 page ({os.path.getsize(path) // 1024} KiB)",
            lambda: binimg.read(path), "PIL open + load", pil_read if Image else None)

    print(f"{'binimg':40} {'ms':>9}   {'peer':34} {'ms':>9} {'peer/binimg':>12}")
    for name, ours, peer_name, peer in rows:
        if peer is None:
            print(f"{name:40} {ours:9.1f}")
        else:
            print(f"{name:40} {ours:9.1f}   {peer_name:34} {peer:9.1f} {peer / ours:11.1f}x")


if __name__ == "__main__":
    main()
