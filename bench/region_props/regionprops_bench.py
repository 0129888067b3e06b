#!/usr/bin/python3
"""binimg.regionprops_table against skimage.measure.regionprops_table, in one Python process on
the same arrays: scikit-image's coins picture scaled to 2048 x 2048 (bilinear), thresholded at
Otsu's level and labeled (8-connected), with the scaled grey picture as the intensity image.

Rows: every shape property; the properties of the one raster pass (all but the convex hull, the
Feret diameter, the filled area and the solidity); eight common ones; the intensity properties;
every property with the grey image, on int32 labels (used in place, as scipy.ndimage.label and
binimg.label give them) and on int64 ones (skimage.measure.label's, copied to 32 bits).
Times are medians of RUNS runs (scikit-image's of fewer), in milliseconds. Peak memory: the
growth of the peak resident size over one call, each tool and set in a child process of its own
(binimg's includes its 32-bit copy of the labels, 16 MiB at 2048 x 2048), on these labels and on
labels of the same size holding many more regions.

    PYTHONPATH=build/python /usr/bin/python3 bench/region_props/regionprops_bench.py [RUNS]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import skimage.data
import skimage.filters
import skimage.measure
import skimage.transform

import binimg

SIDE = 2048
SHAPE = ["label", "area", "area_bbox", "area_convex", "area_filled", "axis_major_length",
         "axis_minor_length", "bbox", "centroid", "centroid_local", "eccentricity",
         "equivalent_diameter_area", "euler_number", "extent", "feret_diameter_max",
         "inertia_tensor", "inertia_tensor_eigvals", "moments", "moments_central",
         "moments_normalized", "moments_hu", "orientation", "perimeter", "perimeter_crofton",
         "solidity"]
PER_REGION = {"area_convex", "area_filled", "feret_diameter_max", "solidity"}
SETS = {
    "every shape property (25)": SHAPE,
    "one-pass properties (21)": [p for p in SHAPE if p not in PER_REGION],
    "eight common ones": ["label", "area", "bbox", "centroid", "eccentricity", "orientation",
                          "perimeter", "solidity"],
    "intensity properties (9, with label)": [
        "label", "intensity_min", "intensity_mean", "intensity_max", "centroid_weighted",
        "centroid_weighted_local", "moments_weighted", "moments_weighted_central",
        "moments_weighted_normalized", "moments_weighted_hu"],
}
SETS["every property (34, with the grey image)"] = SHAPE + SETS[
    "intensity properties (9, with label)"][1:]


def pictures():
    grey = skimage.transform.resize(skimage.data.coins().astype(np.float64), (SIDE, SIDE),
                                    order=1, anti_aliasing=False)
    labels = skimage.measure.label(grey > skimage.filters.threshold_otsu(grey), connectivity=2)
    return labels.astype(np.int32), np.clip(grey, 0, 255).astype(np.uint8)


def many_regions(seed=1):
    """Labels of the same size holding about 20000 small squares."""
    rng = np.random.default_rng(seed)
    labels = np.zeros((SIDE, SIDE), dtype=np.int32)
    for k, (y, x) in enumerate(rng.integers(0, SIDE - 6, (20000, 2)), start=1):
        labels[y:y + 4, x:x + 4] = k
    return skimage.measure.label(labels > 0, connectivity=2).astype(np.int32)


def call(tool, labels, grey, props):
    if tool == "binimg":
        return binimg.regionprops_table(labels, grey, props)
    return skimage.measure.regionprops_table(labels, grey, properties=props)


def median_ms(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def child_peak(path, tool, props):
    """The growth of a fresh process's peak resident size over one call, in MiB."""
    code = (
        "import numpy as np, binimg, skimage.measure\n"
        f"data = np.load({path!r}); labels, grey = data['labels'], data['grey']\n"
        f"props = {props!r}\n"
        "uses_grey = any(p.startswith(('intensity', 'centroid_w', 'moments_w')) for p in props)\n"
        "grey = grey if uses_grey else None\n"
        "def status(key):\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith(key):\n"
        "            return int(line.split()[1])\n"
        "open('/proc/self/clear_refs', 'w').write('5')  # the peak restarts from here\n"
        "before = status('VmRSS')\n"
        f"out = (binimg.regionprops_table(labels, grey, props) if {tool!r} == 'binimg' else\n"
        "       skimage.measure.regionprops_table(labels, grey, properties=props))\n"
        "after = status('VmHWM')\n"
        "print((after - before) / 1024)\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            check=True, env=os.environ)
    return float(result.stdout.strip())


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    labels, grey = pictures()
    print(f"coins at {SIDE} x {SIDE}: {labels.max()} regions, load {os.getloadavg()[0]:.1f}"
          f" on {os.cpu_count()} cores")
    print("| properties | regionprops_table (ms) | binimg (ms) | speed-up |")
    print("|---|---|---|---|")
    wide = labels.astype(np.int64)  # as skimage.measure.label gives them: copied to 32 bits
    rows = [(name, props, labels) for name, props in SETS.items()]
    rows.append(("every property, int64 labels", SETS["every property (34, with the grey image)"],
                 wide))
    for name, props, image in rows:
        g = grey if "intensity" in name or "every property" in name else None
        ours = median_ms(lambda: call("binimg", image, g, props), runs)
        theirs = median_ms(lambda: call("skimage", image, g, props), max(3, runs // 5))
        print(f"| {name} | {theirs:.1f} | {ours:.2f} | {theirs / ours:.0f}x |")
    many = many_regions()
    print(f"\npeak memory growth of one call (MiB); many regions: {many.max()} regions")
    print("| labels | properties | regionprops_table | binimg |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for label_name, image in (("coins", labels), ("many regions", many)):
            path = os.path.join(folder, "labels.npz")
            np.savez(path, labels=image, grey=grey)
            for name in ("every shape property (25)", "one-pass properties (21)"):
                props = SETS[name]
                theirs = child_peak(path, "skimage", props)
                ours = child_peak(path, "binimg", props)
                print(f"| {label_name} | {name} | {theirs:.1f} | {ours:.1f} |")


if __name__ == "__main__":
    main()
