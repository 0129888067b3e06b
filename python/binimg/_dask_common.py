"""What the chunked forms of binimg.dask share: a uint8 image's foreground value, and the windows
that group regions by the chunk their box starts in."""
import dask
import dask.array as da
import numpy as np


def foreground(image):
    """The value binimg's functions give a uint8 dask array's foreground, and whether the image
    holds several non-zero values: its one non-zero value, or 255 where it holds several (or
    none). The image is read once, at once: one pass of min and max over the chunks."""
    high = image.max()
    low = da.where(image == 0, np.uint8(255), image).min()
    low, high = dask.compute(low, high)
    several = bool(high != 0 and low != high)
    return (np.uint8(255) if several or high == 0 else np.uint8(high)), several


def windows(chunks, top, left, bottom, right):
    """Regions' boxes (rows and columns end-exclusive, in an array of these chunks) grouped into
    windows of work, so that a chunk's regions make one task, not one each.

    Each box goes with the chunk that holds its first pixel, and each chunk's boxes share one
    window: the chunk, widened down and right to hold them. A box that reaches past the next
    chunk's size goes alone, its window itself, so that no window grows beyond twice a chunk's
    sides. Returns a list of (members, (y0, y1, x0, x1), alone): the indices of the window's
    boxes (in increasing order) and its rows and columns, as ints."""
    top, left, bottom, right = (np.asarray(v, np.int64) for v in (top, left, bottom, right))
    rows = np.cumsum((0,) + tuple(chunks[0]))
    cols = np.cumsum((0,) + tuple(chunks[1]))
    i = np.searchsorted(rows, top, side="right") - 1
    j = np.searchsorted(cols, left, side="right") - 1
    alone = ((bottom - rows[i + 1] > rows[i + 1] - rows[i]) |
             (right - cols[j + 1] > cols[j + 1] - cols[j]))
    out = []
    grouped = np.flatnonzero(~alone)
    if len(grouped):
        key = i[grouped] * len(cols) + j[grouped]
        order = np.argsort(key, kind="stable")
        grouped, key = grouped[order], key[order]
        starts = np.flatnonzero(np.diff(key, prepend=-1))
        low = np.maximum.reduceat(bottom[grouped], starts)
        far = np.maximum.reduceat(right[grouped], starts)
        for members, y1, x1 in zip(np.split(grouped, starts[1:]), low, far):
            gi, gj = i[members[0]], j[members[0]]
            out.append((members, (int(rows[gi]), int(max(rows[gi + 1], y1)), int(cols[gj]),
                                  int(max(cols[gj + 1], x1))), False))
    for k in np.flatnonzero(alone):
        out.append((np.array([k]), (int(top[k]), int(bottom[k]), int(left[k]), int(right[k])),
                    True))
    return out
