"""regionprops_table() of chunked labels: summed properties merged exactly, the others measured
on each region's own crop.

The library gathers, chunk by chunk, the exact integer sums that binimg.regionprops_table
derives most properties from (binimg.region_sums); merged, they are the whole image's sums, and
the same code derives the values, so those columns are the whole image's to the last bit. The
properties that rest on a region's pixels together (perimeters, Euler number, convex and filled
areas, Feret diameter, solidity) are measured by binimg.regionprops_table on the region alone:
on its chunk when the region lies inside one, else on the crop of its box, gathered from the
chunks it touches.
"""
import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_common import windows

__all__ = ["regionprops_table"]

# How many chunks' sums one task merges.
_FAN_IN = 8


def regionprops_table(label_image, intensity_image=None, properties=("label", "bbox")):
    """binimg.regionprops_table of a 2-D dask array of labels: the same columns, in the same
    order, with the same values (bit for bit) as binimg.regionprops_table of the whole image.

    Computed at once, in two passes over the chunks: the sums of the summed properties (area,
    box, centroids, moments, inertia tensor and what rests on it, the intensity properties;
    binimg.region_property_summed) merged over the chunks, then, only when asked for, the
    others (perimeter, perimeter_crofton, euler_number, area_convex, area_filled,
    feret_diameter_max, solidity) on each region's own pixels: with the other regions that start
    in its chunk, on that chunk widened to hold their boxes, or, when the region reaches past
    the next chunk, alone on the crop of its box, which must then fit in a worker's memory (a
    label spread over the whole image makes its box the whole image).

    Parameters
    ----------
    label_image : 2-D dask array (or anything dask.array.asarray takes) of integers
        0 and negative values are background; a region is every pixel of its label, connected
        or not, across any chunks.
    intensity_image : 2-D array of uint8 or uint16, optional
        The grey image beside the labels (rechunked to the labels' chunks).
    properties : sequence of str
        scikit-image's names, as for binimg.regionprops_table; "all" alone asks for every one.

    Returns
    -------
    table : dict of str to ndarray
        One array a column, one value a region, regions in increasing label order.
    """
    labels = da.asarray(label_image)
    if labels.ndim != 2:
        raise ValueError(f"label_image must be 2-D, not {labels.ndim}-D")
    if labels.dtype.kind not in "iu":
        raise TypeError(f"label_image must be an array of integers, not {labels.dtype}")
    grey = None
    if intensity_image is not None:
        grey = da.asarray(intensity_image)
        if grey.shape != labels.shape:
            raise ValueError(f"intensity_image {grey.shape} does not match labels {labels.shape}")
        grey = grey.rechunk(labels.chunks)
    properties = list(properties)
    # The columns, their order and the refusals of the whole image's table, from one pixel.
    sample = _binimg.regionprops_table(
        np.ones((1, 1), np.int32),
        None if grey is None else np.zeros((1, 1), grey.dtype), properties)
    columns = list(sample)
    if properties == ["all"]:
        properties = list(dict.fromkeys(key.split("-")[0] for key in columns))
    summed = [p for p in properties if _binimg.region_property_summed(p)]
    whole = [p for p in properties if not _binimg.region_property_summed(p)]
    gathered = ["label", "bbox"] + summed
    cores = list(_cores(labels))
    parts = [dask.delayed(_chunk_sums)(labels[y0:y1, x0:x1],
                                       None if grey is None else grey[y0:y1, x0:x1],
                                       gathered, (y0, x0), labels.shape)
             for y0, y1, x0, x1 in cores]
    while len(parts) > 1:
        parts = [dask.delayed(_merged)(*parts[k:k + _FAN_IN])
                 for k in range(0, len(parts), _FAN_IN)]
    sums = parts[0].compute() if parts else _binimg.RegionSums()
    table = sums.table(gathered)
    out = {key: table[key] for key in columns if key in table}
    if whole:
        out.update(_measured_whole(labels, table, whole))
    return {key: out[key] for key in columns}


def _cores(array):
    rows = np.cumsum((0,) + array.chunks[0])
    cols = np.cumsum((0,) + array.chunks[1])
    for y0, y1 in zip(rows[:-1], rows[1:]):
        for x0, x1 in zip(cols[:-1], cols[1:]):
            yield int(y0), int(y1), int(x0), int(x1)


def _chunk_sums(block, grey, properties, origin, shape):
    return _binimg.region_sums(np.asarray(block), None if grey is None else np.asarray(grey),
                               properties, origin=origin, shape=shape)


def _merged(*parts):
    sums = _binimg.RegionSums()
    for part in parts:
        sums.merge(part)
    return sums


def _measured_whole(labels, table, properties):
    """The columns of the properties that rest on each region's pixels together, measured a
    window at a time (see _dask_common.windows): the regions that start in a chunk on that chunk
    widened to hold their boxes, a region larger than a chunk alone on the crop of its box."""
    ids = table["label"]
    boxes = (table[f"bbox-{k}"] for k in range(4))
    tasks = []
    for members, (y0, y1, x0, x1), alone in windows(labels.chunks, *boxes):
        if alone:
            task = dask.delayed(_region_whole)(labels[y0:y1, x0:x1], ids[members[0]], properties)
        else:
            task = dask.delayed(_window_whole)(labels[y0:y1, x0:x1], ids[members], properties)
        tasks.append((members, task))
    results = dask.compute(*[task for _, task in tasks])
    # The columns' names and dtypes from an image without regions.
    empty = _binimg.regionprops_table(np.zeros((1, 1), np.uint8), None, properties)
    out = {key: np.zeros(len(ids), values.dtype) for key, values in empty.items()}
    for (where, _), columns in zip(tasks, results):
        for key, values in columns.items():
            out[key][where] = values
    return out


def _window_whole(block, wanted, properties):
    """The regions whose boxes lie inside a window, measured on the window itself: nothing of
    them is outside it."""
    table = _binimg.regionprops_table(np.asarray(block), None, ["label"] + properties)
    keep = np.isin(table.pop("label"), wanted)
    return {key: values[keep] for key, values in table.items()}


def _region_whole(crop, label, properties):
    """One region on the crop of its box, the other labels made background."""
    alone = (np.asarray(crop) == label).astype(np.uint8)
    return _binimg.regionprops_table(alone, None, properties)
