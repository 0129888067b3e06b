#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/hough.h"
#include "binimg/hough_lines.h"
#include "peaks.h"

namespace binimg_python {

namespace {

constexpr char kPlaneDoc[] =
    R"(The straight-line Hough transform's vote plane, as the ``houghplane`` program writes it.

Every foreground pixel votes, in each of 360 theta columns (half degrees, 0 to 179.5), for the
rho row nearest to ``x cos(theta) + y sin(theta)``; the 720 rows span plus and minus 4/3 of
(width + height). By default only the cells kept as lines remain, scaled so that the strongest
is 255 (every kept cell above 10), all other cells 0; ``raw=True`` gives every cell, scaled so
that the strongest is 255 when it is above 255.

Parameters
----------
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground.
raw : bool, optional

threads : int, optional
    Threads to use within this one image: 1 (the default) keeps the work in the calling
    thread, n uses up to n, -1 one a core. The result is the same for every count.
Returns
-------
plane : (720, 360) ndarray of uint8
    Row is the rho index, column the theta index.

Examples
--------
>>> import numpy as np, binimg
>>> image = np.zeros((64, 64), dtype=bool); image[20, 5:60] = True
>>> binimg.hough_peaks(binimg.hough_plane(image))[:, :2]   # rho index, theta index
array([[444, 180]], dtype=int32)
)";

constexpr char kPeaksDoc[] =
    R"(Lists the peaks of a theta-rho plane as the ``linedraw`` program does.

The plane is scanned row by row (rho index 0 to 719), each row by theta index, and every cell
above 10 is a peak.

Parameters
----------
plane : (720, 360) ndarray of uint8
max_peaks : int, optional
    At most this many, in scan order (``linedraw`` lists 100); all when None.

Returns
-------
peaks : (K, 3) ndarray of int32
    One row a peak: rho index, theta index, votes (the cell's value).

Examples
--------
>>> import numpy as np, binimg
>>> plane = np.zeros((720, 360), dtype=np.uint8); plane[400, 90] = 200
>>> binimg.hough_peaks(plane)
array([[400,  90, 200]], dtype=int32)
)";

constexpr char kDrawDoc[] = R"(Draws the lines of theta-rho peaks over an image of the given shape.

Each peak's line ``x cos(theta) + y sin(theta) = rho`` is drawn in 255 exactly as ``linedraw``
draws it: one pixel per column for theta from 45 to 135 degrees, one per row otherwise, each
position truncated toward zero.

Parameters
----------
shape : (int, int)
    (rows, columns) of the image the plane was made from.
peaks : (K, 2) or (K, 3) array of int
    Rho index and theta index of each line (a third column, the votes, is ignored).

Returns
-------
lines : ndarray of uint8 of the given shape
    255 on the lines, 0 elsewhere.

Examples
--------
>>> import numpy as np, binimg
>>> binimg.draw_lines((5, 8), np.array([[360, 180]])).nonzero()[0]   # a row at y = 0
array([0, 0, 0, 0, 0, 0, 0, 0])
)";

py::array plane_array(binimg::Image&& plane) {
  return to_array(std::move(plane), false);
}

py::array hough_plane(const py::handle& image, bool raw, int threads) {
  const binimg::Threads count = threads_of(threads);
  const InputImage input(image, "image");
  binimg::Image plane;
  {
    py::gil_scoped_release release;
    const binimg::HoughVotes votes = binimg::hough_votes(input.view(), count);
    plane =
        raw ? binimg::hough_raw_plane(votes) : binimg::hough_peak_plane(input.view(), votes).plane;
  }
  return plane_array(std::move(plane));
}

py::array hough_peaks(const py::handle& plane, std::optional<std::size_t> max_peaks) {
  const InputImage input(plane, "plane", InputImage::any_uint8);
  std::vector<binimg::PlanePeak> peaks;
  {
    py::gil_scoped_release release;
    peaks = binimg::list_plane_peaks(input.view(), max_peaks.value_or(binimg::kNoPeakLimit));
  }
  py::array_t<std::int32_t> out({static_cast<py::ssize_t>(peaks.size()), py::ssize_t{3}});
  auto cells = out.mutable_unchecked<2>();
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const auto k = static_cast<py::ssize_t>(i);
    cells(k, 0) = peaks[i].rho_index;
    cells(k, 1) = peaks[i].theta_index;
    cells(k, 2) = peaks[i].votes;
  }
  return out;
}

py::array draw_lines(std::pair<py::ssize_t, py::ssize_t> shape, const py::handle& peaks) {
  const auto [height, width] = shape;
  if (height <= 0 || width <= 0 || height > INT32_MAX || width > INT32_MAX) {
    throw py::value_error("shape must be two positive sizes, not (" + std::to_string(height) +
                          ", " + std::to_string(width) + ")");
  }
  const std::vector<binimg::Peak> cells = peaks_of(peaks, "peaks");
  binimg::Image lines;
  {
    py::gil_scoped_release release;
    lines = binimg::Image(static_cast<int>(width), static_cast<int>(height));
    for (const binimg::Peak& cell : cells) {
      binimg::draw_plane_line(cell.theta_index, cell.rho_index, lines.view());
    }
  }
  return plane_array(std::move(lines));
}

}  // namespace

void register_hough(py::module_& m) {
  m.def("hough_plane", &hough_plane, py::arg("image"), py::arg("raw") = false, py::kw_only(),
        py::arg("threads") = 1, kPlaneDoc);
  m.def("hough_peaks", &hough_peaks, py::arg("plane"), py::arg("max_peaks") = py::none(),
        kPeaksDoc);
  m.def("draw_lines", &draw_lines, py::arg("shape"), py::arg("peaks"), kDrawDoc);
}

}  // namespace binimg_python
