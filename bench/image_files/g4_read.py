"""Reading a 600 dpi A4 page (4960 x 7016) stored as CCITT Group 4, beside PIL, in one run.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/image_files/g4_read.py [BIN_DIR] [--runs N]

Rows, best of N runs each (ms), all on the same file:
  - binimg.read (the binary image, 0 and 255) and binimg.read(grey=True) (the grey values);
  - PIL's Image.open(path).load() (mode "1", one byte a pixel, as PIL keeps bilevel pages);
  - the library from C++, when BIN_DIR (default build/bin) holds bench_image_files: read_binary
    and read_grey of the same file, timed by Google Benchmark in a process of its own.
The page is text-like strokes in noise, far heavier to decode than a page of text.
"""
import argparse
import json
import os
import subprocess
import tempfile
import time

import numpy as np

import binimg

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


def a4_page():
    rng = np.random.default_rng(2)
    sheet = np.full((7016, 4960), 255, np.uint8)
    y, x = np.mgrid[300:6700, 300:4660]
    text = ((x // 7 + y // 13 + rng.integers(0, 3, x.shape)) % 5 != 0) | (y % 100 > 60)
    sheet[300:6700, 300:4660] = np.where(text, 255, 0)
    return sheet


def cpp_rows(bin_dir, path, runs):
    program = os.path.join(bin_dir, "bench_image_files")
    if not os.path.exists(program):
        return []
    out = subprocess.run([program, "--benchmark_filter=G4", f"--benchmark_repetitions={runs}",
                          "--benchmark_format=json"],
                         env=dict(os.environ, BINIMG_BENCH_G4_FILE=path),
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"]
            times[name] = min(times.get(name, float("inf")), b["real_time"])
    return sorted(times.items())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default="build/bin")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.tif")
        page = a4_page()
        binimg.write(path, page)
        assert (binimg.read(path) == page).all()

        def pil_read():
            with Image.open(path) as sheet:
                sheet.load()

        rows = [("binimg.read (binary)", best(lambda: binimg.read(path), args.runs)),
                ("binimg.read(grey=True)", best(lambda: binimg.read(path, grey=True), args.runs))]
        if Image is not None:
            rows.append(("PIL open + load", best(pil_read, args.runs)))
        else:
            print("PIL is not installed: its row is left out")
        rows += [(f"C++ {name}", ms) for name, ms in cpp_rows(args.bin_dir, path, args.runs)]
        print(f"A4 Group 4 page, {page.shape[1]} x {page.shape[0]}, "
              f"{os.path.getsize(path) // 1024} KiB; best of {args.runs}")
        peer = dict(rows).get("PIL open + load")
        for name, ms in rows:
            ratio = f"{peer / ms:8.2f}x PIL" if peer else ""
            print(f"  {name:40} {ms:8.1f} ms {ratio}")


if __name__ == "__main__":
    main()
