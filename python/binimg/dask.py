"""binimg on dask arrays: chunked forms of the module's functions for images larger than memory.

Imported only on demand (`import binimg.dask`), so `import binimg` never needs Dask. For batches
of files no chunked form is needed: the module's functions run unchanged in dask.bag,
dask.delayed and client.map (they release the GIL, keep no state and pickle by reference).

label() decomposes exactly. Thinning and the Hough plane do not: a pass of Hilditch thinning
at a pixel depends on what earlier passes did arbitrarily far away, and every pixel votes in
the whole plane; run them on images that fit in memory (binimg.thin, binimg.hough_plane).
"""
import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_rotate import rotate  # noqa: F401

__all__ = ["label", "DaskLabels", "rotate"]

_HALO = 2


class DaskLabels:
    """What label() found: `labels` (a lazy int32 dask array in the input's chunks) and the
    computed `regions`, `threshold` and `figures`, each as binimg.label gives them."""

    def __init__(self, labels, regions, threshold, figures):
        self.labels = labels
        self.regions = regions
        self.threshold = threshold
        self.figures = figures

    @property
    def kept(self):
        """A lazy bool dask array: True where a kept region lies."""
        keep = np.zeros(len(self.regions) + 1, bool)
        keep[1:] = self.regions["kept"]
        return self.labels.map_blocks(lambda block: keep[block], dtype=bool)

    def __repr__(self):
        return f"<binimg.dask.DaskLabels: {len(self.regions)} regions, threshold {self.threshold}>"


def _bounds(starts, sizes):
    return [(s, s + n) for s, n in zip(starts, sizes)]


def _label_view(view, core, image_shape):
    """The labels of a chunk with the ring of its neighbours' pixels around it (`view`), the
    chunk at rows/cols `core` inside it. The ring is wrapped in background on every side that is
    not the image's, so that a pixel of the view lies on the outermost rows or columns of what
    binimg.label sees exactly when it lies on the image's: its connections are then the whole
    image's. A ring pixel may miss connections through pixels beyond the ring; the chunk that
    holds it sees them."""
    (y0, y1, x0, x1), (vy0, vy1, vx0, vx1) = core
    height, width = image_shape
    pad = ((int(vy0 > 0), int(vy1 < height)), (int(vx0 > 0), int(vx1 < width)))
    padded = np.pad(np.asarray(view) != 0, pad)
    labels = _binimg.label(padded, 0).labels
    return labels[pad[0][0]:labels.shape[0] - pad[0][1], pad[1][0]:labels.shape[1] - pad[1][1]]


def _chunk_summary(view, core, image_shape):
    """One chunk's part: its records by local label, the first pixel of each, and the labels
    of the view's ring and of the chunk's own outermost pixels with their image positions."""
    (y0, y1, x0, x1), (vy0, vy1, vx0, vx1) = core
    width = image_shape[1]
    labels = _label_view(view, core, image_shape)
    count = int(labels.max(initial=0))
    inner = labels[y0 - vy0:y1 - vy0, x0 - vx0:x1 - vx0]
    flat = inner.ravel()
    present, first = np.unique(flat, return_index=True)
    first_y = first // inner.shape[1] + y0
    first_x = first % inner.shape[1] + x0
    keep = present != 0
    present, first_y, first_x = present[keep], first_y[keep], first_x[keep]
    rows, cols = np.nonzero(inner)
    local = inner[rows, cols]
    area = np.bincount(local, minlength=count + 1)
    sum_x = np.bincount(local, weights=cols + x0, minlength=count + 1)
    sum_y = np.bincount(local, weights=rows + y0, minlength=count + 1)
    big = np.iinfo(np.int64).max
    low_x = np.full(count + 1, big)
    low_y = np.full(count + 1, big)
    high_x = np.full(count + 1, -1)
    high_y = np.full(count + 1, -1)
    np.minimum.at(low_x, local, cols + x0)
    np.minimum.at(low_y, local, rows + y0)
    np.maximum.at(high_x, local, cols + x0)
    np.maximum.at(high_y, local, rows + y0)
    # The ring (pixels of the view outside the chunk) and the chunk's own outermost pixels.
    ring = np.zeros(labels.shape, bool)
    ring[max(y0 - vy0 - 1, 0):y1 - vy0 + 1, max(x0 - vx0 - 1, 0):x1 - vx0 + 1] = True
    ring[y0 - vy0:y1 - vy0, x0 - vx0:x1 - vx0] = False
    edge = np.zeros(labels.shape, bool)
    edge[y0 - vy0:y1 - vy0, x0 - vx0:x1 - vx0] = True
    edge[y0 - vy0 + 1:y1 - vy0 - 1, x0 - vx0 + 1:x1 - vx0 - 1] = False

    def positions(mask):
        ys, xs = np.nonzero(mask & (labels != 0))
        return (ys + vy0).astype(np.int64) * width + (xs + vx0), labels[ys, xs]

    return dict(count=count, present=present, first=first_y.astype(np.int64) * width + first_x,
                area=area, sum_x=sum_x, sum_y=sum_y, low_x=low_x, low_y=low_y, high_x=high_x,
                high_y=high_y, ring=positions(ring), edge=positions(edge))


def _cores(array):
    height, width = array.shape
    rows = _bounds(np.cumsum((0,) + array.chunks[0][:-1]), array.chunks[0])
    cols = _bounds(np.cumsum((0,) + array.chunks[1][:-1]), array.chunks[1])
    for i, (y0, y1) in enumerate(rows):
        for j, (x0, x1) in enumerate(cols):
            view = (max(y0 - _HALO, 0), min(y1 + _HALO, height), max(x0 - _HALO, 0),
                    min(x1 + _HALO, width))
            yield (i, j), ((int(y0), int(y1), int(x0), int(x1)), tuple(int(v) for v in view))


def _components(parts):
    """Joins the chunks' local labels where a chunk's ring meets its neighbours' pixels."""
    offsets = np.cumsum([0] + [p["count"] for p in parts])
    total = int(offsets[-1])
    parent = np.arange(total + 1)
    edge_keys = np.concatenate([p["edge"][0] for p in parts] + [np.zeros(0, np.int64)])
    edge_nodes = np.concatenate([p["edge"][1].astype(np.int64) + offsets[k]
                                 for k, p in enumerate(parts)] + [np.zeros(0, np.int64)])
    order = np.argsort(edge_keys, kind="stable")
    edge_keys, edge_nodes = edge_keys[order], edge_nodes[order]
    pairs = []
    for k, p in enumerate(parts):
        keys, local = p["ring"]
        if len(keys):
            at = np.searchsorted(edge_keys, keys)
            pairs.append(np.stack([local.astype(np.int64) + offsets[k], edge_nodes[at]], 1))
    if pairs:
        from scipy.sparse import coo_matrix
        from scipy.sparse.csgraph import connected_components
        pairs = np.concatenate(pairs)
        graph = coo_matrix((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])),
                           shape=(total + 1, total + 1))
        _, parent = connected_components(graph, directed=False)
    return offsets, parent


def label(image, min_size=None):
    """The labels of a 2-D dask array of any chunking, exactly those of binimg.label on the
    whole image: the same numbering (raster order of each region's first pixel), records and
    kept set under the automatic size threshold (or min_size).

    Each chunk is labeled with the ring of pixels around it and the chunks' labels are joined
    where the rings overlap their neighbours; the records are summed over the chunks and ranked
    by the library's own threshold rule. The region records are computed at once (one pass
    over the image); the labels stay lazy and label each chunk again when computed.
    Needs scipy for the join.
    """
    image = da.asarray(image)
    if image.ndim != 2:
        raise ValueError(f"image must be 2-D, not {image.ndim}-D")
    shape = image.shape
    cores = list(_cores(image))
    tasks = [dask.delayed(_chunk_summary)(image[v[0]:v[1], v[2]:v[3]], (c, v), shape)
             for _, (c, v) in cores]
    parts = dask.compute(*tasks)
    offsets, component = _components(parts)
    # Every component's records, summed over the chunks.
    nodes = np.concatenate([np.arange(1, p["count"] + 1) + offsets[k] for k, p in enumerate(parts)]
                           + [np.zeros(0, np.int64)])
    comp = component[nodes]
    cat = lambda key: np.concatenate([p[key][1:] for p in parts] + [np.zeros(0)])  # noqa: E731
    area = cat("area")
    owned = area > 0
    first = np.full(len(nodes), np.iinfo(np.int64).max)
    for k, p in enumerate(parts):
        first[p["present"] - 1 + offsets[k]] = p["first"]
    ids, inverse = np.unique(comp[owned], return_inverse=True)
    firsts = np.full(len(ids), np.iinfo(np.int64).max)
    np.minimum.at(firsts, inverse, first[owned])
    rank = np.empty(len(ids), np.int64)
    rank[np.argsort(firsts, kind="stable")] = np.arange(1, len(ids) + 1)
    count = len(ids)
    total_area = np.bincount(inverse, weights=area[owned], minlength=count)
    sums_x = np.bincount(inverse, weights=cat("sum_x")[owned], minlength=count)
    sums_y = np.bincount(inverse, weights=cat("sum_y")[owned], minlength=count)
    box = {}
    for key, fn, init in (("low_x", np.minimum, np.iinfo(np.int64).max),
                          ("low_y", np.minimum, np.iinfo(np.int64).max),
                          ("high_x", np.maximum, -1), ("high_y", np.maximum, -1)):
        out = np.full(count, init, np.int64)
        fn.at(out, inverse, cat(key)[owned].astype(np.int64))
        box[key] = out
    records = np.zeros(count, _binimg.label(np.zeros((1, 1), bool)).regions.dtype)
    order = rank - 1
    records["label"][order] = rank
    records["area"][order] = total_area
    records["x"][order] = box["low_x"]
    records["y"][order] = box["low_y"]
    records["width"][order] = box["high_x"] - box["low_x"] + 1
    records["height"][order] = box["high_y"] - box["low_y"] + 1
    records["centroid_x"][order] = sums_x / total_area
    records["centroid_y"][order] = sums_y / total_area
    regions, threshold, figures = _binimg.rank_regions(records, shape, min_size)
    # Each chunk's table from local to final labels.
    final = np.zeros(int(offsets[-1]) + 1, np.int32)
    lookup = np.full(int(component.max(initial=0)) + 1, 0, np.int64)
    lookup[ids] = rank
    final[nodes] = lookup[comp]
    blocks = [[None] * len(image.chunks[1]) for _ in image.chunks[0]]
    for k, ((i, j), (c, v)) in enumerate(cores):
        table = np.concatenate([[0], final[offsets[k] + 1:offsets[k + 1] + 1]]).astype(np.int32)
        block = dask.delayed(_final_block)(image[v[0]:v[1], v[2]:v[3]], (c, v), shape, table)
        blocks[i][j] = da.from_delayed(block, (c[1] - c[0], c[3] - c[2]), np.int32)
    return DaskLabels(da.block(blocks), regions, threshold, figures)


def _final_block(view, core, image_shape, table):
    (y0, y1, x0, x1), (vy0, vy1, vx0, vx1) = core
    labels = _label_view(view, core, image_shape)
    return table[labels[y0 - vy0:y1 - vy0, x0 - vx0:x1 - vx0]]
