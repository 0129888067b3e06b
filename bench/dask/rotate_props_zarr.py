"""binimg.dask.rotate and binimg.dask.regionprops_table on zarr arrays on disk, on a LocalCluster
of WORKERS processes with at most 4 GiB of memory in all, beside the same functions on the whole
image in memory on one thread and OpenCV's warpAffine (nearest neighbour) and scikit-image's
regionprops_table, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask/rotate_props_zarr.py [SIZE] [CHUNK] [WORKERS]
"""
import os
import sys
import tempfile
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster

import binimg
import binimg.dask

ANGLE = 30.0
PROPERTIES = ["label", "area", "bbox", "centroid", "moments_hu", "perimeter", "euler_number"]


def blobs(block, block_info=None):
    """Blocks of 8 x 8 pixels, each white with probability 0.35 (below the
    8-connected percolation threshold, so that no region spans the image): many regions."""
    loc = block_info[0]["array-location"]
    rng = np.random.default_rng(loc[0][0] * 100003 + loc[1][0])
    cells = rng.random((block.shape[0] // 8 + 1, block.shape[1] // 8 + 1)) < 0.35
    return np.kron(cells, np.ones((8, 8), bool))[:block.shape[0], :block.shape[1]]


def timed(what, call):
    start = time.perf_counter()
    result = call()
    print(f"{what}: {time.perf_counter() - start:.1f} s", flush=True)
    return result


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 16384
    chunk = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR", "/tmp")) as folder:
        store = os.path.join(folder, "image.zarr")
        with Client(LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1",
                                 dashboard_address=None,
                                 memory_limit=(4 << 30) // workers)):
            da.zeros((size, size), bool, chunks=chunk).map_blocks(blobs, dtype=bool).to_zarr(store)
            image = da.from_zarr(store)
            turned = binimg.dask.rotate(image, ANGLE, expand=True)
            timed(f"binimg.dask.rotate {size}^2 at {ANGLE} expanded to {turned.shape[0]}^2, "
                  f"{workers} workers, {chunk}^2 chunks, zarr to zarr",
                  lambda: turned.to_zarr(os.path.join(folder, "turned.zarr")))
            labels = binimg.dask.label(image, min_size=1).labels
            labels.to_zarr(os.path.join(folder, "labels.zarr"))
            chunked_labels = da.from_zarr(os.path.join(folder, "labels.zarr"))
            table = timed(f"binimg.dask.regionprops_table of {PROPERTIES} from zarr",
                          lambda: binimg.dask.regionprops_table(chunked_labels, None, PROPERTIES))
        whole = image.compute()
        in_memory = timed("binimg.rotate, one thread, in memory",
                          lambda: binimg.rotate(whole, ANGLE, expand=True))
        same = np.array_equal(in_memory, da.from_zarr(os.path.join(folder, "turned.zarr")))
        print(f"  the chunked rotation is binimg.rotate's: {same}")
        del in_memory
        try:
            import cv2
            h, w = whole.shape
            out = turned.shape
            matrix = cv2.getRotationMatrix2D(((w - 1) / 2, (h - 1) / 2), -ANGLE, 1.0)
            matrix[0, 2] += (out[1] - w) / 2
            matrix[1, 2] += (out[0] - h) / 2
            cv2.setNumThreads(1)
            timed("cv2.warpAffine INTER_NEAREST, one thread, in memory",
                  lambda: cv2.warpAffine(whole.view(np.uint8), matrix, (out[1], out[0]),
                                         flags=cv2.INTER_NEAREST))
        except ImportError:
            print("cv2.warpAffine: OpenCV is not installed (apt-get install python3-opencv)")
        labels = chunked_labels.compute()
        del whole
        serial = timed("binimg.regionprops_table, one thread, in memory",
                       lambda: binimg.regionprops_table(labels, None, PROPERTIES))
        same = all(np.array_equal(table[k], serial[k]) for k in serial) and list(table) == list(serial)
        print(f"  {len(serial['label'])} regions; the chunked table is the whole image's: {same}")
        try:
            import skimage.measure
            timed("skimage.measure.regionprops_table, in memory",
                  lambda: skimage.measure.regionprops_table(labels, properties=PROPERTIES))
        except ImportError:
            print("skimage.measure.regionprops_table: scikit-image is not installed")


if __name__ == "__main__":
    main()
