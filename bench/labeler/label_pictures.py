#!/usr/bin/python3
"""Labeling on 2048 x 2048 pictures, in process: scipy.ndimage.label (8-connected) and
skimage.measure.label (connectivity 2) in this Python process, beside bench_label (the binimg
library's plain labels, its whole result, its traced steps and the labeler's Labeling()) on the
same PGM files. Times are medians of RUNS repetitions, in milliseconds.

The pictures are scikit-image's samples scaled to 2048 x 2048 (bilinear) and thresholded at
Otsu's level, ink as foreground where the picture is dark on light, plus the suite's own blobs
and combs from make_bench_image.

    /usr/bin/python3 bench/labeler/label_pictures.py BIN_DIR [RUNS]

BIN_DIR holds bench_label and make_bench_image (build/bin).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.ndimage
import skimage.data
import skimage.filters
import skimage.measure
import skimage.transform

SIDE = 2048
# name: (picture, foreground is dark)
PICTURES = {
    "camera": (skimage.data.camera, False),
    "coins": (skimage.data.coins, False),
    "horse": (lambda: ~skimage.data.horse(), False),
    "text": (skimage.data.text, True),
    "page": (skimage.data.page, True),
    "moon": (skimage.data.moon, False),
}


def binary_picture(make, dark):
    grey = make().astype(np.float64)
    grey = skimage.transform.resize(grey, (SIDE, SIDE), order=1, anti_aliasing=False)
    level = skimage.filters.threshold_otsu(grey)
    return grey < level if dark else grey > level


def write_pgm(path, mask):
    with open(path, "wb") as out:
        out.write(b"P5\n# binary picture\n%d %d\n255\n" % (mask.shape[1], mask.shape[0]))
        out.write((mask.astype(np.uint8) * 255).tobytes())


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data, np.uint8, width * height, at + 1)
    return pixels.reshape(height, width) == 255


def median_ms(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    bin_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory() as work:
        files = []
        for name, (make, dark) in PICTURES.items():
            files.append(os.path.join(work, name + ".pgm"))
            write_pgm(files[-1], binary_picture(make, dark))
        for kind in ("blobs", "combs"):
            files.append(os.path.join(work, kind + ".pgm"))
            subprocess.run([os.path.join(bin_dir, "make_bench_image"), kind, str(SIDE), str(SIDE),
                            files[-1]], check=True, stdout=subprocess.DEVNULL)

        # Each picture's peers and bench_label run one right after the other, so that both meet
        # the same load of a shared machine.
        structure = np.ones((3, 3), dtype=bool)
        peers, ours = {}, {}
        for path in files:
            mask = read_pgm(path)
            name = os.path.basename(path)[:-4]
            regions = scipy.ndimage.label(mask, structure)[1]
            peers[name] = (mask.mean() * 100, regions,
                           median_ms(lambda: scipy.ndimage.label(mask, structure), runs),
                           median_ms(lambda: skimage.measure.label(mask, connectivity=2), runs))
            report = subprocess.run(
                [os.path.join(bin_dir, "bench_label"), "--benchmark_format=json",
                 "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true",
                 path], check=True, capture_output=True, text=True).stdout
            for b in json.loads(report)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    way, _ = b["run_name"].split("/")
                    ours[(way, name)] = b["real_time"]

    print("| picture | white % | regions (scipy) | scipy.ndimage.label | skimage.measure.label "
          "| label_regions | label (all) | traced steps | labeler Labeling() |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, (white, regions, scipy_ms, skimage_ms) in peers.items():
        print("| %s | %.1f | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |" % (
            name, white, regions, scipy_ms, skimage_ms, ours[("plain", name)],
            ours[("label", name)], ours[("traced", name)], ours[("labeler", name)]))


if __name__ == "__main__":
    main()
