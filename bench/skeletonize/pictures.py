#!/usr/bin/python3
"""Thinning on discs, strokes and real pictures at several sizes, against scikit-image.

    /usr/bin/python3 bench/skeletonize/pictures.py BIN_DIR [--sizes 1024,2048,4096,8192]
        [--runs 5] [--skimage-sizes 4096] [--skimage-runs 3] [--work DIR]

The pictures are scikit-image's samples (Debian's python3-skimage): camera (foreground brighter
than Otsu's threshold), coins (brighter), horse (the silhouette) and text (darker), each scaled to
the side by bilinear interpolation and thresholded there; discs and strokes come from
make_bench_image. Every image is written as P5 into the work folder (default bench/out/thin) and
thinned by BIN_DIR/thin_pictures, which times skeletonize's thinning step in its own process (the
median of --runs); scikit-image's skeletonize is timed here, in this process, on the same pixels
(the median of --skimage-runs, at the sizes of --skimage-sizes).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

import numpy as np
from skimage import data, morphology, transform
from skimage.filters import threshold_otsu

PICTURES = {
    "camera": (data.camera, "bright"),
    "coins": (data.coins, "bright"),
    "horse": (data.horse, "silhouette"),
    "text": (data.text, "dark"),
}


def picture(name, side):
    load, rule = PICTURES[name]
    image = load()
    if rule == "silhouette":  # True is the background
        grey = np.where(image, 0.0, 1.0)
        threshold = 0.5
    else:
        grey = image.astype(np.float64) / 255.0
        threshold = threshold_otsu(image) / 255.0
    scaled = transform.resize(grey, (side, side), order=1, anti_aliasing=False)
    return scaled < threshold if rule == "dark" else scaled > threshold


def write_pgm(path, foreground):
    height, width = foreground.shape
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (width, height))
        out.write(np.where(foreground, 255, 0).astype(np.uint8).tobytes())


def read_pgm(path):
    with open(path, "rb") as f:
        raw = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while raw[at:at + 1].isspace():
            at += 1
        start = at
        while not raw[at:at + 1].isspace():
            at += 1
        fields.append(raw[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(raw[at + 1:at + 1 + width * height], dtype=np.uint8)
    return pixels.reshape(height, width) == 255


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--sizes", default="1024,2048,4096,8192")
    parser.add_argument("--skimage-sizes", default="4096")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--skimage-runs", type=int, default=3)
    parser.add_argument("--kinds", default="discs,strokes,camera,coins,horse,text")
    parser.add_argument("--work", default=os.path.join(os.path.dirname(__file__), "..", "out",
                                                      "thin"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    sizes = [int(s) for s in args.sizes.split(",")]
    skimage_sizes = {int(s) for s in args.skimage_sizes.split(",") if s}
    for side in sizes:
        files = []
        for kind in args.kinds.split(","):
            path = os.path.join(args.work, "%s_%d.pgm" % (kind, side))
            if kind in PICTURES:
                write_pgm(path, picture(kind, side))
            else:
                subprocess.run([os.path.join(args.bin, "make_bench_image"), kind, str(side),
                                str(side), path], check=True, stdout=subprocess.DEVNULL)
            files.append(path)
        # skeletonize keeps 24 characters of a name, so the files are named from their folder.
        lines = subprocess.run([os.path.join(os.path.abspath(args.bin), "thin_pictures"), "-r",
                                str(args.runs)] + [os.path.basename(f) for f in files],
                               check=True, capture_output=True, text=True, cwd=args.work).stdout
        rows = lines.splitlines()
        print(rows[0] + "  skimage_ms   ratio" if side in skimage_sizes else rows[0])
        for path, row in zip(files, rows[1:]):
            if side not in skimage_sizes:
                print(row)
                continue
            foreground = read_pgm(path)
            times = []
            for _ in range(args.skimage_runs):
                start = time.perf_counter()
                morphology.skeletonize(foreground)
                times.append(time.perf_counter() - start)
            ours = float(row.split()[5])
            theirs = statistics.median(times) * 1e3
            print("%s %11.1f %7.1fx" % (row, theirs, theirs / ours))
            sys.stdout.flush()
        for path in files:
            os.remove(path)


if __name__ == "__main__":
    main()
