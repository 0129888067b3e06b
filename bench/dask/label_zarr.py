"""binimg.dask.label on a zarr array on disk, on a LocalCluster of this machine's cores with at
most 4 GiB of memory in all, beside binimg.label in memory on one thread and
scipy.ndimage.label, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask/label_zarr.py [SIZE] [CHUNK]

The chunked labeling runs twice: labeling each chunk again as the labels are written (the
default), and with the chunks' local labels kept on the cluster (persist=True).
"""
import gc
import os
import sys
import tempfile
import time

import dask.array as da
import numpy as np
import scipy.ndimage
from dask.distributed import Client, LocalCluster

import binimg
import binimg.dask


def blobs(block, block_info=None):
    """Blocks of 8 x 8 pixels, each white with probability 0.55: many regions of every size."""
    loc = block_info[0]["array-location"]
    rng = np.random.default_rng(loc[0][0] * 100003 + loc[1][0])
    cells = rng.random((block.shape[0] // 8 + 1, block.shape[1] // 8 + 1)) < 0.55
    return np.kron(cells, np.ones((8, 8), bool))[:block.shape[0], :block.shape[1]]


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 32768
    chunk = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    workers = os.cpu_count()
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR", "/tmp")) as folder:
        store = os.path.join(folder, "image.zarr")
        with Client(LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1",
                                 dashboard_address=None,
                                 memory_limit=(4 << 30) // workers)) as client:
            empty = da.zeros((size, size), bool, chunks=chunk)
            empty.map_blocks(blobs, dtype=bool).to_zarr(store)
            image = da.from_zarr(store)
            found = []
            for persist in (False, True):
                start = time.perf_counter()
                result = binimg.dask.label(image, persist=persist)
                records = time.perf_counter() - start
                result.labels.to_zarr(os.path.join(folder, f"labels-{persist}.zarr"))
                chunked = time.perf_counter() - start
                print(f"binimg.dask.label(persist={persist}), {workers} workers, {chunk}^2 "
                      f"chunks: records {records:.1f} s, with the labels to zarr {chunked:.1f} s, "
                      f"{len(result.regions)} regions")
                found.append(result.regions)
                del result
                client.run(gc.collect)  # the kept local labels go before the next run
            client.close()
        whole = da.from_zarr(store).compute()
        start = time.perf_counter()
        serial = binimg.label(whole)
        one = time.perf_counter() - start
        same = all(np.array_equal(r, serial.regions) for r in found)
        for persist in (False, True):
            written = da.from_zarr(os.path.join(folder, f"labels-{persist}.zarr"))
            same &= all(np.array_equal(written[y:y + chunk].compute(), serial.labels[y:y + chunk])
                        for y in range(0, size, chunk))
        print(f"binimg.label, one thread, in memory: {one:.1f} s, {len(serial.regions)} regions; "
              f"the chunked labels and records the same: {same}")
        del serial
        start = time.perf_counter()
        _, count = scipy.ndimage.label(whole, structure=np.ones((3, 3)))
        print(f"scipy.ndimage.label, in memory: {time.perf_counter() - start:.1f} s, "
              f"{count} regions")


if __name__ == "__main__":
    main()
