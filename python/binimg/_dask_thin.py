"""Thinning of a chunked image one connected region at a time (re-exported by binimg.dask)."""
import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_common import foreground

__all__ = ["thin_regions"]


def _chunk_part(block, labels, inside, crossing, connectivity):
    """One chunk's share: its regions that lie wholly inside it, thinned together on the chunk,
    and the pixels of each region that leaves it, cut to the part of the region's box in the
    chunk (crossing: label, and rows and columns of that part in the chunk)."""
    block = np.asarray(block) != 0
    labels = np.asarray(labels)
    own = block & inside[labels]
    thinned = _binimg.thin(own, connectivity) if own.any() else own
    pieces = [labels[y0:y1, x0:x1] == label for label, (y0, y1, x0, x1) in crossing]
    return thinned, pieces


def _thin_region(shape, placed, connectivity):
    """A region that leaves its chunks, thinned on its bounding box alone: placed holds its
    pieces with their rows and columns in the box."""
    crop = np.zeros(shape, bool)
    for piece, (y0, y1, x0, x1) in placed:
        crop[y0:y1, x0:x1] = piece
    return _binimg.thin(crop, connectivity)


def _pasted(part, placed, value):
    """The chunk's own regions thinned, with the thinned regions that cross into it laid in, as
    bool or, given a value, as uint8 0/value."""
    out = part[0].copy()
    for thinned, (y0, y1, x0, x1), (by0, by1, bx0, bx1) in placed:
        out[y0:y1, x0:x1] |= thinned[by0:by1, bx0:bx1]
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
    8-connected regions). Regions that lie wholly inside one chunk are thinned together on that
    chunk; each region that crosses a chunk's face is thinned alone on its bounding box, which
    must fit in a worker's memory (a region as large as the image does not: thin such images
    with binimg.thin). Computes the regions (and a uint8 image's values, in one pass of min and
    max) at once; the thinning stays lazy.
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
    labels = found.labels[1:-1, 1:-1]
    image = image.rechunk(labels.chunks)
    regions = found.regions
    # Each region's box in the image, rows and columns end-exclusive.
    top = regions["y"].astype(np.int64) - 1
    left = regions["x"].astype(np.int64) - 1
    bottom = top + regions["height"]
    right = left + regions["width"]
    rows, cols = _starts(labels.chunks[0]), _starts(labels.chunks[1])
    # The block of each region's first and last rows and columns.
    first_i = np.searchsorted(rows, top, "right") - 1
    last_i = np.searchsorted(rows, bottom - 1, "right") - 1
    first_j = np.searchsorted(cols, left, "right") - 1
    last_j = np.searchsorted(cols, right - 1, "right") - 1
    inside = np.zeros(len(regions) + 1, bool)
    inside[1:] = (first_i == last_i) & (first_j == last_j)
    shape = labels.numblocks
    crossing = {index: [] for index in np.ndindex(shape)}
    for r in np.flatnonzero(~inside[1:]):
        for i in range(first_i[r], last_i[r] + 1):
            for j in range(first_j[r], last_j[r] + 1):
                part = (max(top[r], rows[i]), min(bottom[r], rows[i + 1]),
                        max(left[r], cols[j]), min(right[r], cols[j + 1]))
                crossing[i, j].append((r, part))
    image_blocks, label_blocks = image.to_delayed(), labels.to_delayed()
    parts = {}
    for (i, j) in np.ndindex(shape):
        local = [(r + 1, (y0 - rows[i], y1 - rows[i], x0 - cols[j], x1 - cols[j]))
                 for r, (y0, y1, x0, x1) in crossing[i, j]]
        parts[i, j] = dask.delayed(_chunk_part, nout=2)(image_blocks[i, j], label_blocks[i, j],
                                                        inside, local, connectivity)
    thinned = {}
    placed_in = {index: [] for index in np.ndindex(shape)}
    pieces_of = {}
    for (i, j), items in crossing.items():
        for k, (r, part) in enumerate(items):
            pieces_of.setdefault(r, []).append(((i, j), k, part))
    for r, pieces in pieces_of.items():
        box = (int(bottom[r] - top[r]), int(right[r] - left[r]))
        placed = [(parts[index][1][k], (y0 - top[r], y1 - top[r], x0 - left[r], x1 - left[r]))
                  for index, k, (y0, y1, x0, x1) in pieces]
        thinned[r] = dask.delayed(_thin_region)(box, placed, connectivity)
        for (i, j), _, (y0, y1, x0, x1) in pieces:
            placed_in[i, j].append((thinned[r], (y0 - rows[i], y1 - rows[i], x0 - cols[j],
                                                 x1 - cols[j]),
                                    (y0 - top[r], y1 - top[r], x0 - left[r], x1 - left[r])))
    blocks = [[da.from_delayed(dask.delayed(_pasted)(parts[i, j], placed_in[i, j], value),
                               (labels.chunks[0][i], labels.chunks[1][j]), image.dtype)
               for j in range(shape[1])] for i in range(shape[0])]
    out = da.block(blocks)
    # Slicing the ring off drops chunks of no pixels; the result keeps the input's chunks.
    return out if out.chunks == chunks else out.rechunk(chunks)
