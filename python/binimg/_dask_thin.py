"""Thinning of a chunked image one connected region at a time (re-exported by binimg.dask)."""
import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_common import foreground, windows

__all__ = ["thin_regions"]


def _thin_window(labels, wanted, cuts, connectivity):
    """The regions of the labels wanted, thinned together on a window of the labels, and cut to
    the parts of the window in each chunk it meets (cuts: rows and columns in the window)."""
    labels = np.asarray(labels)
    table = np.zeros(int(labels.max()) + 1, bool)
    table[wanted] = True
    thinned = _binimg.thin(table[labels], connectivity)
    return tuple(thinned[y0:y1, x0:x1] for y0, y1, x0, x1 in cuts)


def _pasted(shape, placed, value):
    """A chunk of the result: the thinned windows' parts in it laid together, as bool or, given
    a value, as uint8 0/value."""
    out = np.zeros(shape, bool)
    for piece, (y0, y1, x0, x1) in placed:
        out[y0:y1, x0:x1] |= piece
    return out if value is None else np.where(out, value, np.uint8(0))


def _starts(sizes):
    return np.cumsum((0,) + tuple(sizes))


def thin_regions(image, connectivity=4):
    """binimg.thin of a 2-D dask array of bool or uint8 of any chunking, exactly: a lazy dask
    array in the input's chunks and of its dtype, with binimg.thin's foreground (True; a uint8
    image's one non-zero value, or 255 where it holds several) on the skeletons.

    A pass of the thinning decides each pixel from its 3 x 3 neighbourhood alone, and the
    neighbourhood of a pixel of one 8-connected region holds no pixel of another. So each region
    thins as if it were alone in the image, and the whole image's thinning is the union of its
    regions' thinnings. The regions are found by binimg.dask.label on the image in a ring of
    background (there no pixel lies on the outermost rows or columns, so they are the plain
    8-connected regions). The regions whose boxes start in one chunk are thinned together, in
    one task, on that chunk widened down and right to hold their boxes; a region that reaches
    past the next chunk is thinned alone on its bounding box, which must fit in a worker's
    memory (a region as large as the image does not: thin such images with binimg.thin).
    Computes the regions (and a uint8 image's values, in one pass of min and max) at once; the
    thinning stays lazy.
    """
    from . import dask as chunked
    image = da.asarray(image)
    if image.ndim != 2:
        raise ValueError(f"image must be 2-D, not {image.ndim}-D")
    if image.dtype != np.bool_ and image.dtype != np.uint8:
        raise TypeError(f"image must be a 2-D array of bool or uint8, not {image.dtype}")
    if 0 in image.shape:
        raise ValueError(f"image is empty ({image.shape[1]} x {image.shape[0]})")
    value = foreground(image)[0] if image.dtype == np.uint8 else None
    chunks = image.chunks
    found = chunked.label(da.pad(image != 0, 1), min_size=0)
    # Every pixel of the image is one region's, so the labels alone give each window's pixels.
    labels = found.labels[1:-1, 1:-1]
    regions = found.regions
    # Each region's box in the image, rows and columns end-exclusive.
    top = regions["y"].astype(np.int64) - 1
    left = regions["x"].astype(np.int64) - 1
    bottom = top + regions["height"]
    right = left + regions["width"]
    rows, cols = _starts(labels.chunks[0]), _starts(labels.chunks[1])
    placed = {index: [] for index in np.ndindex(labels.numblocks)}
    for members, (y0, y1, x0, x1), _ in windows(labels.chunks, top, left, bottom, right):
        # The chunks the window meets, and its part in each.
        met = []
        for i in range(np.searchsorted(rows, y0, "right") - 1,
                       np.searchsorted(rows, y1 - 1, "right")):
            for j in range(np.searchsorted(cols, x0, "right") - 1,
                           np.searchsorted(cols, x1 - 1, "right")):
                part = (max(y0, rows[i]), min(y1, rows[i + 1]), max(x0, cols[j]),
                        min(x1, cols[j + 1]))
                if part[0] < part[1] and part[2] < part[3]:
                    met.append(((i, j), part))
        cuts = [(a - y0, b - y0, c - x0, d - x0) for _, (a, b, c, d) in met]
        pieces = dask.delayed(_thin_window, nout=len(met))(labels[y0:y1, x0:x1], members + 1,
                                                          cuts, connectivity)
        for piece, ((i, j), (a, b, c, d)) in zip(pieces, met):
            placed[i, j].append((piece, (a - rows[i], b - rows[i], c - cols[j], d - cols[j])))
    blocks = [[da.from_delayed(dask.delayed(_pasted)((h, w), placed[i, j], value), (h, w),
                               image.dtype)
               for j, w in enumerate(labels.chunks[1])] for i, h in enumerate(labels.chunks[0])]
    out = da.block(blocks)
    # Slicing the ring off drops chunks of no pixels; the result keeps the input's chunks.
    return out if out.chunks == chunks else out.rechunk(chunks)
