"""rotate() of a dask array: each chunk of the result turned from the part of the image it needs.

The geometry is the library's (binimg.rotate_source, binimg.rotate_window): every pixel of a
window is computed from its own place in the whole result, so the chunks put together are
binimg.rotate of the whole image, pixel for pixel.
"""
import math

import dask
import dask.array as da
import numpy as np

from . import _binimg
from ._dask_common import foreground

__all__ = ["rotate"]


def rotate(image, angle, *, expand=False, method="inverse", chunks=None):
    """binimg.rotate of a 2-D dask array, chunk by chunk: exactly binimg.rotate(image, angle,
    expand=expand) of the whole image, as a lazy dask array.

    Each chunk of the result is one task that reads only the rectangle of the image its pixels
    come from (binimg.rotate_source): the input chunks that rectangle meets, cut to it. At 45
    degrees that rectangle is about twice a result chunk's area; at quarter turns it is one.

    Parameters
    ----------
    image : 2-D dask array (or anything dask.array.asarray takes) of bool or uint8
    angle : float
        Degrees, finite; clockwise as displayed, as for binimg.rotate.
    expand : bool, optional
        Enlarge the result to hold the whole turned image.
    method : {"inverse", "forward"}, optional
        "forward" (rotator's forward map and its clean-up of specks and holes) does not go
        chunk by chunk: its clean-up reads each pixel's neighbours after every source pixel has
        landed, from anywhere. It is computed as one task on the whole image, which must fit in
        one worker's memory, and the result is cut back into chunks.
    chunks : optional
        The result's chunks, in any form dask.array takes; by default the image's chunks (or,
        with expand, chunks of the image's first chunk's size over the larger shape).

    Returns
    -------
    rotated : dask array of the image's dtype
        A uint8 image gives binimg.rotate's values: its one non-zero value, or 255 where it has
        several. To know which, a uint8 image's values are read once when rotate is called (one
        pass of min and max over the chunks); bool images are not read until computed.
    """
    image = da.asarray(image)
    if image.ndim != 2:
        raise ValueError(f"image must be 2-D, not {image.ndim}-D")
    if image.dtype != np.bool_ and image.dtype != np.uint8:
        raise TypeError(f"image must be a 2-D array of bool or uint8, not {image.dtype}")
    if method not in ("inverse", "forward"):
        raise ValueError(f'method must be "inverse" or "forward", not "{method}"')
    if not math.isfinite(angle):
        raise ValueError(f"angle must be finite, not {angle!r}")
    if method == "forward":
        if expand:
            raise ValueError('expand does not go with method="forward": rotator\'s turn keeps '
                             "the image's shape")
        whole = image.rechunk(image.shape)
        turned = whole.map_blocks(_forward, angle, dtype=image.dtype)
        return turned.rechunk(image.chunks if chunks is None else chunks)
    shape = _binimg.rotated_shape(image.shape, angle, expand=expand)
    if chunks is None:
        chunks = image.chunks if not expand else (image.chunks[0][0], image.chunks[1][0])
    chunks = da.core.normalize_chunks(chunks, shape, dtype=image.dtype)
    several = image.dtype == np.uint8 and foreground(image)[1]
    rows = np.cumsum((0,) + chunks[0])
    cols = np.cumsum((0,) + chunks[1])
    blocks = []
    for r0, r1 in zip(rows[:-1], rows[1:]):
        line = []
        for c0, c1 in zip(cols[:-1], cols[1:]):
            window = (slice(int(r0), int(r1)), slice(int(c0), int(c1)))
            size = (int(r1 - r0), int(c1 - c0))
            source = _binimg.rotate_source(image.shape, angle, window, expand=expand)
            if source[0].start == source[0].stop:
                # Nothing of the image lands here.
                line.append(da.zeros(size, dtype=image.dtype, chunks=size))
                continue
            origin = (source[0].start, source[1].start)
            block = dask.delayed(_turn_block, pure=True)(image[source], angle, window,
                                                         image.shape, origin, expand, several)
            line.append(da.from_delayed(block, size, dtype=image.dtype))
        blocks.append(line)
    return da.block(blocks)


def _turn_block(crop, angle, window, shape, origin, expand, several):
    turned = _binimg.rotate_window(np.asarray(crop), angle, window, shape=shape, origin=origin,
                                   expand=expand)
    if several:
        turned = np.where(turned != 0, np.uint8(255), np.uint8(0))
    return turned


def _forward(whole, angle):
    return _binimg.rotate(whole, angle, method="forward")
