"""Binary image processing on numpy arrays (type stubs of the binimg extension module).

Images are 2-D arrays of bool (True is foreground) or uint8 (255 is foreground, 0 background).
"""
import os
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

BinaryImage = Union[npt.NDArray[np.bool_], npt.NDArray[np.uint8]]
PeakArray = npt.NDArray[np.integer]
PathLike = Union[str, os.PathLike]

class Labels:
    """What label() found."""
    labels: npt.NDArray[np.int32]
    kept: BinaryImage
    regions: np.ndarray  # label, area, x, y, width, height, centroid_x, centroid_y, kept
    threshold: int
    figures: dict

class Match:
    """What match() found."""
    pairs: npt.NDArray[np.int64]
    distances: npt.NDArray[np.float64]
    total: float

def thin(image: BinaryImage, connectivity: int = 4) -> BinaryImage:
    """Hilditch thinning; connectivity 4 is skeletonize's result, 8 keeps 8-connected regions."""

def label(image: BinaryImage, min_size: Optional[int] = None) -> Labels:
    """8-connected regions, their records and the automatic size threshold (or min_size)."""

def rotate(image: BinaryImage, angle: float) -> BinaryImage:
    """Rotation about the centre by angle degrees, with rotator's clean-up."""

def hough_plane(image: BinaryImage, raw: bool = False) -> npt.NDArray[np.uint8]:
    """The (720, 360) theta-rho plane: kept lines only, or every cell with raw=True."""

def hough_peaks(plane: npt.NDArray[np.uint8], max_peaks: Optional[int] = None) -> npt.NDArray[np.int32]:
    """(K, 3) rho index, theta index and value of every cell above 10, in scan order."""

def draw_lines(shape: Tuple[int, int], peaks: PeakArray) -> npt.NDArray[np.uint8]:
    """The lines of (K, 2) or (K, 3) peaks drawn in 255 over an image of the given shape."""

def match(first: PeakArray, second: PeakArray) -> Match:
    """The one-to-one pairing of least total plane distance of two peak lists."""

def read(path: PathLike, *, threshold: Optional[int] = None, invert: bool = False,
         index: int = 0, grey: bool = False) -> np.ndarray:
    """A PNM, PNG, TIFF (page index) or JPEG file as a binary uint8 image (or its grey values)."""

def write(path: PathLike, image: BinaryImage) -> None:
    """A binary image as .pgm, .pbm, .png or .tif (Group 4), written whole or not at all."""

GreyImage = Union[npt.NDArray[np.uint8], npt.NDArray[np.uint16], npt.NDArray[np.bool_]]

def threshold_otsu(image: GreyImage) -> int:
    """Otsu's threshold, as skimage.filters.threshold_otsu: binary = image > threshold."""

def threshold_li(image: GreyImage) -> float:
    """Li's minimum cross entropy threshold, as skimage.filters.threshold_li."""

def threshold_yen(image: GreyImage) -> int:
    """Yen's threshold, as skimage.filters.threshold_yen."""

def threshold_triangle(image: GreyImage) -> int:
    """The triangle threshold, as skimage.filters.threshold_triangle."""

def threshold_isodata(image: GreyImage) -> int:
    """The ISODATA threshold, as skimage.filters.threshold_isodata."""

def threshold_mean(image: GreyImage) -> float:
    """The mean grey value, as skimage.filters.threshold_mean."""

def threshold_sauvola(image: GreyImage, window_size: int = 15, k: float = 0.2,
                      r: Optional[float] = None) -> npt.NDArray[np.float64]:
    """Sauvola's threshold of every pixel, as skimage.filters.threshold_sauvola."""

def threshold_niblack(image: GreyImage, window_size: int = 15,
                      k: float = 0.2) -> npt.NDArray[np.float64]:
    """Niblack's threshold of every pixel, as skimage.filters.threshold_niblack."""

def binarize(image: GreyImage, method: str = "otsu", *, window_size: int = 15, k: float = 0.2,
             r: Optional[float] = None, offset: float = 0.0,
             invert: bool = False) -> npt.NDArray[np.uint8]:
    """The binary image (255 foreground) by a global, local or adaptive threshold method."""
