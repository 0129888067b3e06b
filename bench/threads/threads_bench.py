"""One large image on 1, 2 and N threads: binimg against OpenCV in one process, best of 3.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/threads/threads_bench.py BIN_DIR
           [--side 8192] [--threads 15] [--runs 3] [--hough-runs 3] [--work DIR]
           [--jobs rotate,label,hough,thin,skeleton,memory]

BIN_DIR holds make_bench_image, which draws the strokes, discs and lines pictures (the lines, thin
segments, for the Hough rows only); the real picture is
scikit-image's horse silhouette scaled up to the side (bilinear, thresholded at one half). Rows:
rotation by 30 degrees, by inverse mapping (the default) and by the forward mapping with its
clean-up (rotator's turn), beside cv2.warpAffine nearest; labeling with per-region records (cv2.connectedComponentsWithStats, 8-connected), the Hough plane, votes and peak search
(cv2.HoughLines on one thread, the same one-degree theta step), the thinning (both
connectivities; OpenCV has no Hilditch thinning) and the skeleton graph of the thinning. OpenCV's
thread count is set per row with cv2.setNumThreads. Then the peak resident memory of each binimg
function on 1 and N threads, each in a fresh process. --jobs thin,skeleton runs those rows alone
("others" is rotate,label,hough; memory measures the functions chosen, or all four).
"""
import argparse
import os
import resource
import subprocess
import sys
import time

import numpy as np

import binimg

try:
    import cv2
except ImportError:
    cv2 = None


def best(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def pictures(bin_dir, side, work):
    os.makedirs(work, exist_ok=True)
    images = {}
    for kind in ("strokes", "discs", "lines"):
        path = os.path.join(work, f"{kind}-{side}.pgm")
        if not os.path.exists(path):
            subprocess.run([os.path.join(bin_dir, "make_bench_image"), kind, str(side), str(side),
                            path], check=True)
        images[kind] = binimg.read(path)
    try:
        import skimage.data
        import skimage.transform
        horse = skimage.data.horse() == 0  # the silhouette is False
        scaled = skimage.transform.resize(horse.astype(float), (side, side), order=1)
        images["horse"] = np.where(scaled >= 0.5, 255, 0).astype(np.uint8)
    except ImportError:
        print("(scikit-image absent: no real picture)")
    return images


def line(job, picture, threads, seconds, one=None):
    ratio = f"  {one / seconds:5.2f}x one thread" if one else ""
    print(f"{job:<44} {picture:<8} {threads:>3} threads {seconds:8.4f} s{ratio}", flush=True)


def timed_rows(images, most, runs, hough_runs, jobs):
    counts = sorted({1, 2, most})
    for name, image in images.items():
        if name == "discs":
            continue
        # The thin segments of make_bench_image's lines picture: for the Hough rows only.
        others = name != "lines"
        for method in ("inverse", "forward") if "rotate" in jobs and others else ():
            one = None
            for t in counts:
                s = best(lambda: binimg.rotate(image, 30.0, method=method, threads=t), runs)
                one = one or s
                line(f"binimg.rotate 30 {method}", name, t, s, one if t > 1 else None)
        if cv2 is not None and "rotate" in jobs and others:
            h, w = image.shape
            m = cv2.getRotationMatrix2D((w / 2, h / 2), -30.0, 1.0)
            for t in (1, most):
                cv2.setNumThreads(t)
                line("cv2.warpAffine nearest", name, t,
                     best(lambda: cv2.warpAffine(image, m, (w, h), flags=cv2.INTER_NEAREST), runs))
        if "label" in jobs and others:
            one = None
            for t in counts:
                s = best(lambda: binimg.label(image, threads=t), runs)
                one = one or s
                line("binimg.label (records)", name, t, s, one if t > 1 else None)
        if cv2 is not None and "label" in jobs and others:
            for t in (1, most):
                cv2.setNumThreads(t)
                line("cv2.connectedComponentsWithStats 8", name, t,
                     best(lambda: cv2.connectedComponentsWithStats(image, connectivity=8), runs))
        if "hough" in jobs:
            one = None
            for t in counts:
                s = best(lambda: binimg.hough_plane(image, threads=t), hough_runs)
                one = one or s
                line("binimg.hough_plane (votes + peaks)", name, t, s, one if t > 1 else None)
        if cv2 is not None and "hough" in jobs:
            cv2.setNumThreads(1)
            line("cv2.HoughLines (1 degree)", name, 1,
                 best(lambda: cv2.HoughLines(image, 1, np.pi / 180, 100), hough_runs))
    for name, image in images.items():
        if "thin" not in jobs:
            break
        if name == "lines":
            continue
        for c in (4, 8):
            one = None
            for t in counts:
                s = best(lambda: binimg.thin(image, c, threads=t), runs)
                one = one or s
                line(f"binimg.thin {c}", name, t, s, one if t > 1 else None)
    for name, image in images.items():
        if "skeleton" not in jobs:
            break
        if name == "lines":
            continue
        skeleton = binimg.thin(image, threads=most)
        one = None
        for t in counts:
            s = best(lambda: binimg.skeleton_graph(skeleton, threads=t), runs)
            one = one or s
            line("binimg.skeleton_graph (of the thinning)", name, t, s, one if t > 1 else None)


# The child's own high-water mark (VmHWM): ru_maxrss would count the parent's pages too, since a
# child's counters start from its parent's at the fork.
CHILD = """
import sys, binimg
image = binimg.read(sys.argv[1]); job = sys.argv[2]; t = int(sys.argv[3])
{"thin": lambda: binimg.thin(image, threads=t), "label": lambda: binimg.label(image, threads=t),
 "rotate": lambda: binimg.rotate(image, 30.0, threads=t),
 "hough": lambda: binimg.hough_plane(image, threads=t)}[job]()
print([l.split()[1] for l in open("/proc/self/status") if l.startswith("VmHWM")][0])
"""


def memory_rows(path, most, jobs):
    chosen = [job for job in ("thin", "label", "rotate", "hough") if job in jobs]
    for job in chosen or ("thin", "label", "rotate", "hough"):
        peaks = {}
        for t in (1, most):
            out = subprocess.run([sys.executable, "-c", CHILD, path, job, str(t)], check=True,
                                 capture_output=True, text=True, env=os.environ).stdout.split()
            peaks[t] = int(out[0]) / 1024
        print(f"peak RSS {job:<8} strokes  1 thread {peaks[1]:7.1f} MB, {most} threads "
              f"{peaks[most]:7.1f} MB ({peaks[most] / peaks[1]:.2f}x)", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--side", type=int, default=8192)
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--hough-runs", type=int, default=3,
                        help="runs of the Hough rows (several seconds each at 8192)")
    parser.add_argument("--work", default=os.path.join("bench", "out", "threads"))
    parser.add_argument("--jobs", default="others,thin,skeleton,memory",
                        help="rows to run, of rotate, label, hough (the three: others), thin, "
                        "skeleton, memory")
    args = parser.parse_args()
    print(f"load before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores", flush=True)
    images = pictures(args.bin_dir, args.side, args.work)
    jobs = set(args.jobs.split(","))
    if "others" in jobs:
        jobs |= {"rotate", "label", "hough"}
    timed_rows(images, args.threads, args.runs, args.hough_runs, jobs)
    if "memory" in jobs:
        memory_rows(os.path.join(args.work, f"strokes-{args.side}.pgm"), args.threads, jobs)
    print(f"load after: {os.getloadavg()[0]:.1f}", flush=True)


if __name__ == "__main__":
    main()
