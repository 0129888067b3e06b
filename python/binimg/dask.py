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
from ._dask_props import regionprops_table  # noqa: F401
from ._dask_rotate import rotate  # noqa: F401

__all__ = ["label", "DaskLabels", "regionprops_table", "rotate"]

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


def _tiles(array):
    """Each chunk's block index, its rows and columns in the image, and those of its view (the
    chunk with one ring of its neighbours' pixels, clipped at the image)."""
    height, width = array.shape
    row_starts = np.cumsum((0,) + array.chunks[0])
    col_starts = np.cumsum((0,) + array.chunks[1])
    for i in range(len(array.chunks[0])):
        y0, y1 = int(row_starts[i]), int(row_starts[i + 1])
        for j in range(len(array.chunks[1])):
            x0, x1 = int(col_starts[j]), int(col_starts[j + 1])
            view = (max(y0 - 1, 0), min(y1 + 1, height), max(x0 - 1, 0), min(x1 + 1, width))
            yield (i, j), (y0, y1, x0, x1), view


def _label_tile(view, shape, core):
    """binimg.label_tile of one chunk: (local labels, records, links, faces)."""
    y0, y1, x0, x1 = core
    if y1 == y0 or x1 == x0:
        empty = _binimg.label_tile(np.ones((1, 1), bool), (1, 1), (0, 0), (1, 1))
        pairs = np.zeros((0, 2), np.int64)
        return np.zeros((y1 - y0, x1 - x0), np.int32), empty[1][:0], pairs, pairs
    return _binimg.label_tile(np.asarray(view), shape, (y0, x0), (y1 - y0, x1 - x0))


def _tile_summary(view, shape, core):
    return _label_tile(view, shape, core)[1:]


def _tile_kept(view, shape, core):
    """The tile with its local labels in the narrowest type that holds them, to be kept."""
    labels, *summary = _label_tile(view, shape, core)
    return (labels.astype(np.min_scalar_type(len(summary[0]))), *summary)


def _summary_of(tile):
    return tile[1:]


def _relabeled(tile, table):
    return table[tile[0]]


def _final_block(view, shape, core, table):
    return table[_label_tile(view, shape, core)[0]]


def _join(summaries):
    """The image's regions from the tiles' local ones: each link joins its local region to the
    local region of the face pixel it lands on. Returns the records (binimg.label's, not yet
    ranked) and each tile's table from local to final labels."""
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import connected_components
    counts = [len(regions) for regions, _, _ in summaries]
    offsets = np.cumsum([0] + counts)
    total = int(offsets[-1])
    empty = np.zeros(0, np.int64)
    face_pixels = np.concatenate([f[:, 1] for _, _, f in summaries] + [empty])
    face_nodes = np.concatenate([f[:, 0] + offsets[k] - 1
                                 for k, (_, _, f) in enumerate(summaries)] + [empty])
    order = np.argsort(face_pixels, kind="stable")
    face_pixels, face_nodes = face_pixels[order], face_nodes[order]
    here = np.concatenate([links[:, 0] + offsets[k] - 1
                           for k, (_, links, _) in enumerate(summaries)] + [empty])
    pixels = np.concatenate([links[:, 1] for _, links, _ in summaries] + [empty])
    at = np.minimum(np.searchsorted(face_pixels, pixels), max(len(face_pixels) - 1, 0))
    if len(pixels) and not np.array_equal(face_pixels[at], pixels):
        raise RuntimeError("binimg.dask.label: a link lands on no tile's face")
    if total == 0:
        records = _binimg.label(np.zeros((1, 1), bool)).regions
        return records, [np.zeros(1, np.int32) for _ in summaries]
    graph = coo_matrix((np.ones(len(here)), (here, face_nodes[at] if len(pixels) else empty)),
                       shape=(total, total))
    count, component = connected_components(graph, directed=False)
    regions = np.concatenate([r for r, _, _ in summaries])
    # Final labels in the raster order of each region's first pixel.
    first = np.full(count, np.iinfo(np.int64).max)
    np.minimum.at(first, component, regions["first"])
    rank = np.empty(count, np.int64)
    rank[np.argsort(first, kind="stable")] = np.arange(1, count + 1)
    node_label = rank[component]
    records = np.zeros(count, _binimg.label(np.zeros((1, 1), bool)).regions.dtype)
    order = rank - 1
    area = np.bincount(component, weights=regions["area"], minlength=count)
    records["label"][order] = rank
    records["area"][order] = area
    bounds = {}
    for key, reduce, init in (("left", np.minimum, np.iinfo(np.int64).max),
                              ("top", np.minimum, np.iinfo(np.int64).max),
                              ("right", np.maximum, -1), ("bottom", np.maximum, -1)):
        bounds[key] = np.full(count, init, np.int64)
        reduce.at(bounds[key], component, regions[key])
    records["x"][order] = bounds["left"]
    records["y"][order] = bounds["top"]
    records["width"][order] = bounds["right"] - bounds["left"] + 1
    records["height"][order] = bounds["bottom"] - bounds["top"] + 1
    records["centroid_x"][order] = np.bincount(component, regions["sum_x"], count) / area
    records["centroid_y"][order] = np.bincount(component, regions["sum_y"], count) / area
    tables = [np.concatenate([[0], node_label[offsets[k]:offsets[k + 1]]]).astype(np.int32)
              for k in range(len(summaries))]
    return records, tables


def label(image, min_size=None, *, persist=False):
    """The labels of a 2-D dask array of any chunking, exactly those of binimg.label on the
    whole image: the same numbering (raster order of each region's first pixel), records and
    kept set under the automatic size threshold (or min_size).

    Each chunk is labeled by binimg.label_tile, which reads one ring of its neighbours' pixels
    and decides every connection whose later pixel (in raster order) is the chunk's own, as
    binimg.label decides it on the whole image; the connections that leave the chunk are links
    to its neighbours' face pixels. Every connection of the image is so decided by exactly one
    chunk, and joining the chunks' local regions through the links gives the image's regions.
    Their records are summed over the chunks and ranked by the library's own threshold rule.

    The records are computed at once. The labels stay lazy: by default each chunk is labeled
    again when they are computed, which keeps no more than a chunk at a time in a worker's
    memory. With persist=True the chunks' local labels (in the narrowest integer type that
    holds them) are kept on the cluster from the first pass and the labels are only a look-up:
    for clusters whose memory holds them, up to 4 bytes a pixel. Needs scipy for the join.
    """
    image = da.asarray(image)
    if image.ndim != 2:
        raise ValueError(f"image must be 2-D, not {image.ndim}-D")
    if image.dtype not in (np.bool_, np.uint8):
        raise TypeError(f"image must be a 2-D array of bool or uint8, not {image.dtype}")
    if 0 in image.shape:
        raise ValueError(f"image is empty ({image.shape[1]} x {image.shape[0]})")
    shape = tuple(int(n) for n in image.shape)
    tiles = list(_tiles(image))

    def view_of(v):
        return image[v[0]:v[1], v[2]:v[3]]

    if persist:
        kept = dask.persist(*[dask.delayed(_tile_kept)(view_of(v), shape, c) for _, c, v in tiles])
        summaries = dask.compute(*[dask.delayed(_summary_of)(t) for t in kept])
    else:
        summaries = dask.compute(*[dask.delayed(_tile_summary)(view_of(v), shape, c)
                                   for _, c, v in tiles])
    records, tables = _join(summaries)
    regions, threshold, figures = _binimg.rank_regions(records, shape, min_size)
    blocks = [[None] * len(image.chunks[1]) for _ in image.chunks[0]]
    for k, ((i, j), c, v) in enumerate(tiles):
        if persist:
            block = dask.delayed(_relabeled)(kept[k], tables[k])
        else:
            block = dask.delayed(_final_block)(view_of(v), shape, c, tables[k])
        blocks[i][j] = da.from_delayed(block, (c[1] - c[0], c[3] - c[2]), np.int32)
    return DaskLabels(da.block(blocks), regions, threshold, figures)
