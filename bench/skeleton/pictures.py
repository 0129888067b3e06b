#!/usr/bin/python3
"""The skeleton graph of real pictures against their thinning, at one side, both connectivities.

    PYTHONPATH=build/python /usr/bin/python3 bench/skeleton/pictures.py [--side 4096] [--runs 5]

The pictures are scikit-image's samples scaled and thresholded as bench/skeletonize/pictures.py
makes them. For each one and each connectivity: binimg.thin, binimg.skeleton_graph of its result
(the module's whole call: the graph, the summary and the numpy arrays) and binimg.prune at 10
pixels, each the median of --runs, in this one process, and the graph's time over the thinning's.
"""
import argparse
import os
import statistics
import sys
import time

import binimg

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "skeletonize"))
from pictures import PICTURES, picture  # noqa: E402


def median_seconds(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print("%-8s %2s %10s %9s %9s %9s %7s %8s" % ("picture", "c", "skeleton", "thin_ms", "graph_ms",
                                              "prune_ms", "ratio", "branches"))
    for name in PICTURES:
        image = picture(name, args.side)
        for connectivity in (4, 8):
            skeleton = binimg.thin(image, connectivity=connectivity)
            thin = median_seconds(lambda: binimg.thin(image, connectivity=connectivity), args.runs)
            graph = median_seconds(lambda: binimg.skeleton_graph(skeleton), args.runs)
            prune = median_seconds(lambda: binimg.prune(skeleton, 10), args.runs)
            g = binimg.skeleton_graph(skeleton)
            print("%-8s %2d %10d %9.1f %9.1f %9.1f %7.3f %8d" % (
                name, connectivity, int(skeleton.sum()), thin * 1e3, graph * 1e3, prune * 1e3,
                graph / thin, len(g.branches)))


if __name__ == "__main__":
    main()
