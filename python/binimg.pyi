"""Binary image processing on numpy arrays (type stubs of the binimg extension module).

Images are 2-D arrays of bool (True is foreground) or uint8 (every non-zero pixel is foreground).
Results keep the input's dtype and its foreground value (bool gives bool, 0/1 gives 0/1, 0/255
gives 0/255); a uint8 image of several non-zero values gives 0/255.
"""
import os
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

BinaryImage = Union[npt.NDArray[np.bool_], npt.NDArray[np.uint8]]
PeakArray = npt.NDArray[np.integer]
PathLike = Union[str, bytes, os.PathLike]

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

class SkeletonGraph:
    """What skeleton_graph() found."""
    nodes: np.ndarray  # skeleton, kind (0 end point, 1 junction, 2 isolated), row, col, pixels, degree
    # skeleton, first_node, last_node, kind (skan's branch-type), length, distance,
    # first_row, first_col, last_row, last_col, pixels
    branches: np.ndarray
    paths: List[npt.NDArray[np.int32]]  # one (K, 2) array of (row, column) a branch
    summary: np.ndarray  # one row a skeleton
    total: dict
    shape: Tuple[int, int]
    def draw(self, picture: Optional[BinaryImage] = None) -> npt.NDArray[np.uint8]:
        """(M, N, 3) RGB: branches by kind, end points red, junctions yellow, over the picture."""
    def to_networkx(self) -> Any:
        """A networkx MultiGraph: a node a row of nodes, an edge a branch (keyed by its index)."""

def skeleton_graph(skeleton: BinaryImage, *, threads: int = 1) -> SkeletonGraph:
    """End points, junctions and branches of a skeleton, with each skeleton's figures."""

def prune(skeleton: BinaryImage, min_length: float, lone_segments: bool = False) -> BinaryImage:
    """Removes end branches shorter than min_length until none is left."""

def thin(image: BinaryImage, connectivity: int = 4, *, threads: int = 1) -> BinaryImage:
    """Hilditch thinning; connectivity 4 is skeletonize's result, 8 keeps 8-connected regions."""

def label(image: BinaryImage, min_size: Optional[int] = None, *, threads: int = 1) -> Labels:
    """8-connected regions, their records and the automatic size threshold (or min_size)."""

def rank_regions(regions: np.ndarray, shape: Tuple[int, int],
                 min_size: Optional[int] = None) -> Tuple[np.ndarray, int, dict]:
    """label()'s size threshold over records found elsewhere: (regions with kept, threshold, figures)."""

def label_tile(view: BinaryImage, shape: Tuple[int, int], corner: Tuple[int, int],
               size: Tuple[int, int]) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """One tile of a larger image labeled as label() labels the whole: (labels, regions, links, faces)."""

def regionprops_table(label_image: npt.NDArray[np.integer],
                      intensity_image: Optional[npt.NDArray[np.uint8]] = None,
                      properties: Sequence[str] = ("label", "bbox"), *,
                      threads: int = 1) -> Dict[str, np.ndarray]:
    """skimage.measure.regionprops_table's columns (its names, splitting and dtypes)."""

class RegionSums:
    """Sums of a label image's regions over some of its tiles (region_sums()); picklable."""
    labels: npt.NDArray[np.int32]
    def __init__(self) -> None: ...
    def __len__(self) -> int: ...
    def merge(self, other: "RegionSums") -> None:
        """Adds another tile's sums (of the same image and properties)."""
    def table(self, properties: Sequence[str], *, threads: int = 1) -> Dict[str, np.ndarray]:
        """regionprops_table's columns of the summed properties, regions in label order."""

def region_sums(label_image: npt.NDArray[np.integer],
                intensity_image: Optional[npt.NDArray[np.uint8]] = None,
                properties: Sequence[str] = ("label", "bbox"), *,
                origin: Tuple[int, int] = (0, 0),
                shape: Optional[Tuple[int, int]] = None) -> RegionSums:
    """The exact sums regionprops_table derives its summed properties from, of one tile."""

def region_property_summed(name: str) -> bool:
    """Whether region_sums() gathers the property (area, moments, ...; not perimeter, ...)."""

def rotate(image: BinaryImage, angle: float, *, expand: bool = False,
           method: Literal["inverse", "forward"] = "inverse", threads: int = 1) -> BinaryImage:
    """Rotation about the centre by angle degrees, clockwise as displayed: by inverse mapping
    (nearest neighbour), or rotator's forward map and clean-up with method="forward"."""

def rotated_shape(shape: Tuple[int, int], angle: float, *,
                  expand: bool = False) -> Tuple[int, int]:
    """The shape of rotate(image, angle, expand=expand) for an image of shape."""

def rotate_source(shape: Tuple[int, int], angle: float, window: Tuple[slice, slice], *,
                  expand: bool = False) -> Tuple[slice, slice]:
    """The smallest part of the image that the rotation's window takes its pixels from."""

def rotate_window(crop: BinaryImage, angle: float, window: Tuple[slice, slice], *,
                  shape: Optional[Tuple[int, int]] = None, origin: Tuple[int, int] = (0, 0),
                  expand: bool = False) -> BinaryImage:
    """The window of rotate(image, angle) from a crop of the image at origin (uint8 values as they are)."""

def hough_plane(image: BinaryImage, raw: bool = False, *, threads: int = 1) -> npt.NDArray[np.uint8]:
    """The (720, 360) theta-rho plane: kept lines only, or every cell with raw=True."""

def hough_peaks(plane: npt.NDArray[np.uint8], max_peaks: Optional[int] = None) -> npt.NDArray[np.int32]:
    """(K, 3) rho index, theta index and value of every cell above 10, strongest first."""

def hough_lines(image: BinaryImage, max_lines: Optional[int] = None) -> np.ndarray:
    """The kept lines, strongest first: rho (px), theta (radians, [0, pi)), pixels, rho_index, theta_index."""

def hough_segments(image: BinaryImage, max_gap: float = 12.0, min_length: float = 20.0) -> np.ndarray:
    """The lines' segments: x0, y0, x1, y1, length, width, pixels and line (index in hough_lines)."""

def hough_segment_ends(image: BinaryImage, max_gap: float = 12.0,
                       min_length: float = 20.0) -> List[Tuple[Tuple[int, int], Tuple[int, int]]]:
    """The segments as ((x0, y0), (x1, y1)) in whole pixels, as probabilistic_hough_line gives them."""

def draw_lines(shape: Tuple[int, int], peaks: PeakArray) -> npt.NDArray[np.uint8]:
    """The lines of (K, 2) or (K, 3) peaks drawn in 255 over an image of the given shape."""

def match(first: PeakArray, second: PeakArray) -> Match:
    """The one-to-one pairing of least total plane distance of two peak lists."""

DEFAULT_MAX_PIXELS: int

def read(path: PathLike, *, threshold: Optional[int] = None, invert: bool = False,
         index: int = 0, grey: bool = False,
         max_pixels: Optional[int] = ...) -> np.ndarray:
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
