"""binimg on dask arrays: chunked forms of the module's functions for images larger than memory.

Imported only on demand (`import binimg.dask`), so `import binimg` never needs Dask. For batches
of files no chunked form is needed: the module's functions run unchanged in dask.bag,
dask.delayed and client.map (they release the GIL, keep no state and pickle by reference).

label() decomposes exactly (see binimg.label_tile). Thinning does not decompose into chunks:
a pass of Hilditch thinning at a pixel depends on what earlier passes did arbitrarily far away.
It decomposes into regions, though: thin_regions() thins each 8-connected region on its own,
exactly binimg.thin of the whole image, as long as each region that crosses a chunk's face
fits in a worker's memory. The Hough plane does not decompose (every pixel votes in the whole
plane); run it on images that fit in memory (binimg.hough_plane).
"""
import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_props import regionprops_table  # noqa: F401
from ._dask_rotate import rotate  # noqa: F401

__all__ = ["label", "DaskLabels", "regionprops_table", "rotate", "thin_regions"]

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


# The eight neighbours of a chunk, as block offsets.
_AROUND = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]


def _tiles(array):
    """Each chunk's block index and its rows and columns in the image."""
    row_starts = np.cumsum((0,) + array.chunks[0])
    col_starts = np.cumsum((0,) + array.chunks[1])
    for i in range(len(array.chunks[0])):
        for j in range(len(array.chunks[1])):
            yield (i, j), (int(row_starts[i]), int(row_starts[i + 1]), int(col_starts[j]),
                           int(col_starts[j + 1]))


def _rims(block):
    """A chunk's outermost rows and columns: all that its neighbours' views take from it."""
    block = np.asarray(block)
    return block[0].copy(), block[-1].copy(), block[:, 0].copy(), block[:, -1].copy()


def _view(block, rims):
    """The chunk with one ring of its neighbours' pixels, from the rims of the neighbours that
    exist (None beyond the image), in the order of _AROUND."""
    block = np.asarray(block)
    near = dict(zip(_AROUND, rims))
    top, bottom = int(near[-1, 0] is not None), int(near[1, 0] is not None)
    left, right = int(near[0, -1] is not None), int(near[0, 1] is not None)
    h, w = block.shape
    view = np.empty((h + top + bottom, w + left + right), block.dtype)
    view[top:top + h, left:left + w] = block
    if top:
        view[0, left:left + w] = near[-1, 0][1]
    if bottom:
        view[-1, left:left + w] = near[1, 0][0]
    if left:
        view[top:top + h, 0] = near[0, -1][3]
    if right:
        view[top:top + h, -1] = near[0, 1][2]
    if top and left:
        view[0, 0] = near[-1, -1][1][-1]
    if top and right:
        view[0, -1] = near[-1, 1][1][0]
    if bottom and left:
        view[-1, 0] = near[1, -1][0][-1]
    if bottom and right:
        view[-1, -1] = near[1, 1][0][0]
    return view


def _views(image):
    """Each chunk's block index, rows and columns, its delayed block and its neighbours' rims:
    one task a chunk reads it and one more takes its rims, so that a chunk is read once, not
    once for each neighbour, and a view moves its ring's pixels between workers, not whole
    chunks."""
    blocks = image.to_delayed()
    rims = np.empty(blocks.shape, object)
    for index in np.ndindex(blocks.shape):
        rims[index] = dask.delayed(_rims)(blocks[index])
    for (i, j), core in _tiles(image):
        around = [rims[i + di, j + dj]
                  if 0 <= i + di < blocks.shape[0] and 0 <= j + dj < blocks.shape[1] else None
                  for di, dj in _AROUND]
        yield (i, j), core, (blocks[i, j], around)


def _label_tile(block, rims, shape, core):
    """binimg.label_tile of one chunk: (local labels, records, links, faces)."""
    y0, y1, x0, x1 = core
    return _binimg.label_tile(_view(block, rims), shape, (y0, x0), (y1 - y0, x1 - x0))


def _tile_summary(block, rims, shape, core):
    return _label_tile(block, rims, shape, core)[1:]


def _tile_kept(block, rims, shape, core):
    """The tile with its local labels in the narrowest type that holds them, to be kept."""
    labels, *summary = _label_tile(block, rims, shape, core)
    return (labels.astype(np.min_scalar_type(len(summary[0]))), *summary)


def _summary_of(tile):
    return tile[1:]


def _relabeled(tile, table):
    return table[tile[0]]


def _final_block(block, rims, shape, core, table):
    return table[_label_tile(block, rims, shape, core)[0]]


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
    chunks = image.chunks
    # A chunk of no pixels has no rims to lend: its neighbours take their rings from beyond it.
    image = image.rechunk(tuple(tuple(n for n in c if n) for c in chunks))
    tiles = list(_views(image))
    if persist:
        kept = dask.persist(*[dask.delayed(_tile_kept)(*view, shape, c) for _, c, view in tiles])
        summaries = dask.compute(*[dask.delayed(_summary_of)(t) for t in kept])
    else:
        summaries = dask.compute(*[dask.delayed(_tile_summary)(*view, shape, c)
                                   for _, c, view in tiles])
    records, tables = _join(summaries)
    regions, threshold, figures = _binimg.rank_regions(records, shape, min_size)
    blocks = [[None] * len(image.chunks[1]) for _ in image.chunks[0]]
    again = tiles if persist else list(_views(image))
    for k, ((i, j), c, view) in enumerate(again):
        if persist:
            block = dask.delayed(_relabeled)(kept[k], tables[k])
        else:
            block = dask.delayed(_final_block)(*view, shape, c, tables[k])
        blocks[i][j] = da.from_delayed(block, (c[1] - c[0], c[3] - c[2]), np.int32)
    labels = da.block(blocks)
    if labels.chunks != chunks:
        labels = labels.rechunk(chunks)
    return DaskLabels(labels, regions, threshold, figures)


from ._dask_thin import thin_regions  # noqa: E402 (it labels through this module)
