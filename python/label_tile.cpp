/*
 * Binds the labeling of one tile of a larger image, so that an image held in pieces can be labeled
 * piece by piece and joined afterwards. The Python side speaks in (row, column) pairs and the
 * library in x before y, so the arguments are reordered on the way in. The library works with the
 * GIL released, and its result comes back as four arrays: the tile's labels, a structured array of
 * region sums, and two lists of label and pixel pairs, one for links and one for faces.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/label_tile.h"

namespace binimg_python {

namespace {

constexpr char kLabelTileDoc[] =
    R"(Labels one tile of a larger image as ``label`` labels the whole image, for images held in
chunks (``binimg.dask.label`` is built on it).

Each pixel of the tile decides its connections to the neighbours before it in raster order,
by ``label``'s rule on the whole image; those that reach outside the tile are returned as links.
Every connection of the image is decided by exactly one tile, so the image's regions are the
tiles' local regions joined through their links, each link landing on a face pixel of the tile
that holds it.

Parameters
----------
view : (M, N) ndarray of bool or uint8
    The tile with one ring of the image's pixels around it, clipped at the image's edges: rows
    ``max(row - 1, 0)`` to ``min(row + rows + 1, height)``, the columns likewise.
shape : (int, int)
    The whole image's (height, width).
corner : (int, int)
    The tile's first (row, column) in the image.
size : (int, int)
    The tile's (rows, columns).

Returns
-------
(labels, regions, links, faces)
    ``labels`` ((rows, columns) int32): 0 for background, local labels 1 to N in the raster
    order of each local region's first pixel. ``regions``: one row a local region (``area``,
    ``sum_x`` and ``sum_y`` (its pixels' image columns and rows, summed), the inclusive box
    ``left``, ``top``, ``right``, ``bottom``, and ``first``, its first pixel as
    ``row * width + column``). ``links`` ((K, 2) int64): a local label and an image pixel
    outside the tile that it connects to. ``faces`` ((F, 2) int64): a local label and a
    foreground pixel of the tile's outermost rows and columns. Pixels are ``row * width +
    column``.

Raises ValueError for a tile outside the image or a view that is not the tile with its ring.
)";

// One row of `regions`, filled by position below. It keeps sums of coordinates instead of a
// centroid because sums of separate tiles can simply be added: the centroid of a joined region is
// the total sum over the total area.
struct TileRecord {
  std::int64_t area;
  double sum_x, sum_y;
  std::int32_t left, top, right, bottom;
  std::int64_t first;
};

// Flattens the pairs into a two-column array: pair k takes cells 2k and 2k + 1, so pair 1 lands in
// cells 2 and 3. Both columns are int64, as a pixel number, row * width + column, can pass 32
// bits. An empty list gives shape (0, 2).
py::array pixel_pairs(const std::vector<binimg::TilePixel>& pairs) {
  py::array_t<std::int64_t> out({static_cast<py::ssize_t>(pairs.size()), py::ssize_t{2}});
  std::int64_t* const cells = out.mutable_data();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    cells[2 * k] = pairs[k].label;
    cells[2 * k + 1] = pairs[k].pixel;
  }
  return out;
}

py::tuple label_tile(const ArrayArg& view, std::pair<int, int> shape, std::pair<int, int> corner,
                     std::pair<int, int> size) {
  const InputImage input(view, "view");
  // Each pair is swapped to put x first: shape (100, 200), corner (10, 20) and size (5, 6) become
  // 200, 100, 20, 10, 6, 5.
  const binimg::TileGeometry tile{shape.second, shape.first, corner.second,
                                  corner.first, size.second, size.first};
  binimg::TileLabels result;
  {
    // The view borrows the pixels that `input` holds, so `input` must stay alive across this
    // block.
    py::gil_scoped_release release;
    result = binimg::label_tile(input.view(), tile);
  }
  py::array_t<TileRecord> regions(static_cast<py::ssize_t>(result.regions.size()));
  TileRecord* const rows = regions.mutable_data();
  for (std::size_t k = 0; k < result.regions.size(); ++k) {
    const binimg::TileRegion& r = result.regions[k];
    rows[k] = TileRecord{r.area, r.sum_x, r.sum_y, r.left, r.top, r.right, r.bottom, r.first};
  }
  py::array labels;
  // Without cells there is nothing to adopt, so a new array takes the asked size, with a negative
  // count raised to 0 because numpy refuses one; size (0, 5) gives shape (0, 5).
  if (result.labels.empty()) {
    labels = py::array_t<std::int32_t>({static_cast<py::ssize_t>(std::max(size.first, 0)),
                                        static_cast<py::ssize_t>(std::max(size.second, 0))});
  } else {
    // Pointer and sizes are read before the image is moved away.
    std::int32_t* const cells = result.labels.data();
    const auto height = static_cast<py::ssize_t>(result.labels.height());
    const auto width = static_cast<py::ssize_t>(result.labels.width());
    labels = adopt(std::move(result.labels), cells, height, width);
  }
  return py::make_tuple(labels, regions, pixel_pairs(result.links), pixel_pairs(result.faces));
}

}  // namespace

void register_label_tile(py::module_& m) {
  // Needed before label_tile() can make its first array of records.
  PYBIND11_NUMPY_DTYPE(TileRecord, area, sum_x, sum_y, left, top, right, bottom, first);
  m.def("label_tile", &label_tile, py::arg("view"), py::arg("shape"), py::arg("corner"),
        py::arg("size"), kLabelTileDoc);
}

}  // namespace binimg_python
