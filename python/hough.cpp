/*
 * Offers the straight-line Hough transform to Python: vote planes, their peaks, fitted lines,
 * segments and line drawing. For a picture, VotedImage checks the array and counts the votes,
 * hough_peak_plane turns votes and pixels into a plane and its lines, and hough_segments cuts
 * those lines into strokes. Each function does its library work with the interpreter's lock
 * released and builds its Python result with the lock held again. register_hough has to describe
 * the two record types to numpy before arrays of them can be made.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/hough.h"
#include "binimg/hough_lines.h"
#include "binimg/hough_segments.h"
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

Every cell above 10 is a peak, as ``linedraw`` has it; they come strongest first, cells of one
value in scan order (rho index, then theta index), so that ``max_peaks`` keeps the strongest.
(``linedraw`` itself lists the first 100 in scan order.)

Parameters
----------
plane : (720, 360) ndarray of uint8
max_peaks : int, optional
    At most this many, the strongest; all when None.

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

// In the example, rho index 360 is the middle of the 720 rows, which is rho 0, and theta index 180
// is 90 degrees, so the line is y = 0 with one pixel in each of the 8 columns.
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

// In the example, the slice 20:280 covers columns 20 to 279, hence 260 pixels, and row 50 gives
// rho 50 at 90 degrees.
constexpr char kLinesDoc[] =
    R"(The straight lines of a binary image, as ``hough_plane`` keeps them, in the image's terms.

Each line is ``x cos(theta) + y sin(theta) = rho``, x the column and y the row (origin top
left), fitted to the pixels it explains: theta in radians in [0, pi) and rho in pixels, of
either sign, as ``cv2.HoughLines`` gives them. The lines come strongest first (most pixels).

Parameters
----------
image : (M, N) ndarray of bool or uint8
max_lines : int, optional
    At most this many, the strongest; all when None (at most 100 are kept).

Returns
-------
lines : (K,) structured ndarray
    Fields ``rho`` and ``theta`` (float64), ``pixels`` (int64: the foreground pixels the line
    explains), ``rho_index`` and ``theta_index`` (int32: its cell in the plane).

Examples
--------
>>> import numpy as np, binimg
>>> image = np.zeros((100, 300), dtype=bool); image[50, 20:280] = True
>>> lines = binimg.hough_lines(image)
>>> float(lines["rho"][0]), round(float(np.degrees(lines["theta"][0])), 6), int(lines["pixels"][0])
(50.0, 90.0, 260)
)";

// In the example, columns 120 to 199 are empty. That gap of 80 is longer than the default max_gap
// bridges, so the row gives two segments, ending at 119 and 279, the last columns set.
constexpr char kSegmentsDoc[] =
    R"(The line segments of a binary image: where the strokes of its lines begin and end.

For each line of ``hough_lines``, the foreground pixels within its stroke's reach, ordered along
it, split where a gap of more than ``max_gap`` pixels has none, cut to where they are dense
(noise beyond a stroke's end does not lengthen it), and segments shorter than ``min_length``
dropped. The ends lie on the fitted line, at the first and last pixel's places along it.

Parameters
----------
image : (M, N) ndarray of bool or uint8
max_gap : float, optional
    The longest gap bridged, in pixels: dashes and crossings stay one segment.
min_length : float, optional
    The shortest segment kept, in pixels.

Returns
-------
segments : (K,) structured ndarray
    Fields ``x0``, ``y0``, ``x1``, ``y1`` (the ends, float64; x0 <= x1, or y0 <= y1 for a line
    steeper than 45 degrees), ``length`` and ``width`` (float64, pixels; width is the mean),
    ``pixels`` (int64) and ``line`` (int64: the line's index in ``hough_lines(image)``).
    Line by line, strongest first, each line's along it.

Examples
--------
>>> import numpy as np, binimg
>>> image = np.zeros((100, 300), dtype=bool); image[50, 20:120] = True; image[50, 200:280] = True
>>> binimg.hough_segments(image)[["x0", "y0", "x1", "y1"]].tolist()
[(20.0, 50.0, 119.0, 50.0), (200.0, 50.0, 279.0, 50.0)]
)";

constexpr char kSegmentEndsDoc[] =
    R"(The line segments of a binary image as a list of end-point pairs.

The segments of ``hough_segments``, each as ``((x0, y0), (x1, y1))`` in whole pixels (rounded to
the nearest), the form of ``skimage.transform.probabilistic_hough_line``.

Parameters
----------
image : (M, N) ndarray of bool or uint8
max_gap, min_length : float, optional
    As ``hough_segments``'s.

Returns
-------
segments : list of ((int, int), (int, int))

Examples
--------
>>> import numpy as np, binimg
>>> image = np.zeros((100, 300), dtype=bool); image[50, 20:120] = True
>>> binimg.hough_segment_ends(image)
[((20, 50), (119, 50))]
)";

// One element of the array hough_lines returns. The member names become the numpy field names, so
// renaming one changes the Python interface, and the fixed-width integers keep the field types the
// same on every platform.
struct LineRecord {
  double rho;
  double theta;
  std::int64_t pixels;
  std::int32_t rho_index;
  std::int32_t theta_index;
};

// One element of the array hough_segments returns. It is filled by position, and the first six
// members are all double, so a changed order would swap values without a compile error.
struct SegmentRecord {
  double x0, y0, x1, y1, length, width;
  std::int64_t pixels;
  std::int64_t line;
};

// A picture's votes and the pixels they were counted on, those of InputImage either way. A uint8
// array whose rows lie side by side is voted on as it is, with no whole pass over its values
// first: the votes' own read of the pixels tells whether any is neither 0 nor 255, and only then
// is the array taken as a mask of its non-zero pixels (the planes need no more of its values)
// and voted on again.
class VotedImage {
 public:
  VotedImage(const py::handle& image, binimg::Threads threads)
      : input_(image, "image", InputImage::unscanned, threads) {
    // The first count may run on the array's own unchecked values. An input that was not taken as
    // it is already has a view of 0 and 255, and one count is enough for it.
    count(threads);
    // A 0/1 mask with contiguous rows comes through here: the first count meets a 1 and sets
    // other_values, the mask is copied to 0/255, and the votes are counted again. A 0/255 picture
    // skips this and is read once.
    if (input_.as_is() && votes_.other_values) {
      votes_ = {};
      // Has to come before the second count, which asks input_ for its view afresh.
      input_.take_as_mask(threads);
      count(threads);
    }
  }
  binimg::ConstImageView view() const noexcept { return input_.view(); }
  const binimg::HoughVotes& votes() const noexcept { return votes_; }

 private:
  // Needs the lock held on entry, since it releases it. Without the lock it reads only the stored
  // view, whose pixels input_ keeps alive.
  void count(binimg::Threads threads) {
    py::gil_scoped_release release;
    votes_ = binimg::hough_votes(input_.view(), threads);
  }

  // Owns or keeps alive the pixels that view() refers to, so a view must not outlive this object.
  InputImage input_;
  binimg::HoughVotes votes_;
};

// The lock is taken back on return, so callers can build numpy arrays from the result straight
// away.
std::vector<binimg::HoughLine> lines_of(const VotedImage& voted) {
  py::gil_scoped_release release;
  return binimg::hough_peak_plane(voted.view(), voted.votes()).lines;
}

std::vector<binimg::HoughSegment> segments_of(const py::handle& image, double max_gap,
                                              double min_length) {
  const VotedImage voted(image, {});
  const binimg::SegmentOptions options{max_gap, min_length};
  // Released only once voted is built, because its constructor handles Python objects and releases
  // the lock itself. Being declared after voted, this object is also destroyed before it, so the
  // lock is held again when the reference to the array is dropped.
  py::gil_scoped_release release;
  const std::vector<binimg::HoughLine> lines =
      binimg::hough_peak_plane(voted.view(), voted.votes()).lines;
  return binimg::hough_segments(voted.view(), lines, options);
}

py::array hough_lines(const ArrayArg& image, std::optional<std::size_t> max_lines) {
  const VotedImage voted(image, {});
  std::vector<binimg::HoughLine> lines = lines_of(voted);
  // The smaller of the two sizes keeps resize from adding blank lines: of 3 lines, max_lines 10
  // keeps 3, 2 keeps the first 2, and None keeps all.
  lines.resize(std::min(lines.size(), max_lines.value_or(lines.size())));
  py::array_t<LineRecord> out(static_cast<py::ssize_t>(lines.size()));
  LineRecord* const records = out.mutable_data();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const binimg::HoughLine& l = lines[i];
    // Filled by position, so the order must stay that of LineRecord's members.
    records[i] = {l.rho, l.theta, static_cast<std::int64_t>(l.pixels), l.rho_index, l.theta_index};
  }
  return out;
}

// The line field counts in the uncut list of lines, since segments_of applies no max_lines. An
// index can therefore lie past the end of a hough_lines result that was shortened.
py::array hough_segments(const ArrayArg& image, double max_gap, double min_length) {
  const std::vector<binimg::HoughSegment> segments = segments_of(image, max_gap, min_length);
  py::array_t<SegmentRecord> out(static_cast<py::ssize_t>(segments.size()));
  SegmentRecord* const records = out.mutable_data();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const binimg::HoughSegment& s = segments[i];
    records[i] = {s.x0,
                  s.y0,
                  s.x1,
                  s.y1,
                  s.length,
                  s.width,
                  static_cast<std::int64_t>(s.pixels),
                  static_cast<std::int64_t>(s.line)};
  }
  return out;
}

py::list hough_segment_ends(const ArrayArg& image, double max_gap, double min_length) {
  const std::vector<binimg::HoughSegment> segments = segments_of(image, max_gap, min_length);
  py::list out;
  // lround takes halves away from zero, so 2.5 becomes 3, where Python's round would give 2.
  const auto whole = [](double v) { return static_cast<long>(std::lround(v)); };
  // Builds Python tuples, which needs the lock; segments_of has taken it back by the time it
  // returns.
  for (const binimg::HoughSegment& s : segments) {
    out.append(py::make_tuple(py::make_tuple(whole(s.x0), whole(s.y0)),
                              py::make_tuple(whole(s.x1), whole(s.y1))));
  }
  return out;
}

// Hands the plane's pixels to the array without a copy and with their values unchanged; passing
// false keeps it uint8.
py::array plane_array(binimg::Image&& plane) {
  return to_array(std::move(plane), false);
}

py::array hough_plane(const ArrayArg& image, bool raw, int threads) {
  // Comes first, so a thread count that is refused raises its error before any work on the image.
  const binimg::Threads count = threads_of(threads);
  const VotedImage voted(image, count);
  // Declared outside the block so that it outlives the release and can be turned into an array
  // under the lock.
  binimg::Image plane;
  {
    py::gil_scoped_release release;
    // The raw plane needs the votes alone; the other also reads the pixels to decide which lines
    // to keep, and its list of lines is dropped here.
    plane = raw ? binimg::hough_raw_plane(voted.votes())
                : binimg::hough_peak_plane(voted.view(), voted.votes(), count).plane;
  }
  return plane_array(std::move(plane));
}

py::array hough_peaks(const ArrayArg& plane, std::optional<std::size_t> max_peaks) {
  // Taken as any_uint8 because the cell values are the votes themselves; as a mask they would all
  // turn into 255 and the order of strength would be lost.
  const InputImage input(plane, "plane", InputImage::any_uint8);
  std::vector<binimg::Peak> peaks;
  {
    py::gil_scoped_release release;
    // Lists without a limit, because the cut to max_peaks has to follow the sort. A limit here
    // would keep the first peaks in scan order instead of the strongest.
    peaks = binimg::hough_list_peaks(input.view(), binimg::kNoPeakLimit);
    // The sort must be stable to leave equal cells in scan order: votes of 50, 200 and 200 come
    // out as the two 200s in their old order, then 50.
    std::stable_sort(peaks.begin(), peaks.end(), [](const binimg::Peak& a, const binimg::Peak& b) {
      return a.votes > b.votes;
    });
    peaks.resize(std::min(peaks.size(), max_peaks.value_or(peaks.size())));
  }
  // With no peaks the shape is (0, 3), so callers can still take columns from the result.
  py::array_t<std::int32_t> out({static_cast<py::ssize_t>(peaks.size()), py::ssize_t{3}});
  // This accessor checks the number of dimensions once and no index after that, so the loop must
  // stay within the K x 3 shape made above.
  auto cells = out.mutable_unchecked<2>();
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const auto k = static_cast<py::ssize_t>(i);
    cells(k, 0) = peaks[i].rho_index;
    cells(k, 1) = peaks[i].theta_index;
    cells(k, 2) = peaks[i].votes;
  }
  return out;
}

py::array draw_lines(std::pair<py::ssize_t, py::ssize_t> shape, const ArrayArg& peaks) {
  // The shape comes in numpy's order, rows first, while the Image constructor below takes the
  // width first.
  const auto [height, width] = shape;
  // Tested before the casts to int below, which would otherwise cut a larger size down to a wrong
  // one.
  if (height <= 0 || width <= 0 || height > INT32_MAX || width > INT32_MAX) {
    throw py::value_error("shape must be two positive sizes, not (" + std::to_string(height) +
                          ", " + std::to_string(width) + ")");
  }
  // Read while the lock is still held, as it goes through a Python object; the drawing below needs
  // only the plain vector.
  const std::vector<binimg::Peak> cells = peaks_of(peaks, "peaks");
  binimg::Image lines;
  {
    // If the allocation or the drawing throws, leaving the block takes the lock back before
    // pybind11 turns the exception into a Python error.
    py::gil_scoped_release release;
    lines = binimg::Image(static_cast<int>(width), static_cast<int>(height));
    for (const binimg::Peak& cell : cells) {
      // Theta goes first here, the reverse of the rho, theta order of the peaks array's columns.
      binimg::hough_draw_line(cell.theta_index, cell.rho_index, lines.view());
    }
  }
  return plane_array(std::move(lines));
}

}  // namespace

void register_hough(py::module_& m) {
  // Both registrations must run before any array of these records is created. A member left out of
  // the list would be missing from the fields seen in Python.
  PYBIND11_NUMPY_DTYPE(LineRecord, rho, theta, pixels, rho_index, theta_index);
  PYBIND11_NUMPY_DTYPE(SegmentRecord, x0, y0, x1, y1, length, width, pixels, line);
  // The Python defaults for max_gap and min_length are read from the library's options, so a
  // change there reaches both segment functions and their signatures.
  const binimg::SegmentOptions defaults;
  // After kw_only, threads must be given by name: hough_plane(image, True, 4) is a TypeError.
  m.def("hough_plane", &hough_plane, py::arg("image"), py::arg("raw") = false, py::kw_only(),
        py::arg("threads") = 1, kPlaneDoc);
  // None arrives as an empty std::optional, through the pybind11/stl.h conversions, and means no
  // limit.
  m.def("hough_peaks", &hough_peaks, py::arg("plane"), py::arg("max_peaks") = py::none(),
        kPeaksDoc);
  m.def("draw_lines", &draw_lines, py::arg("shape"), py::arg("peaks"), kDrawDoc);
  m.def("hough_lines", &hough_lines, py::arg("image"), py::arg("max_lines") = py::none(),
        kLinesDoc);
  m.def("hough_segments", &hough_segments, py::arg("image"), py::arg("max_gap") = defaults.max_gap,
        py::arg("min_length") = defaults.min_length, kSegmentsDoc);
  m.def("hough_segment_ends", &hough_segment_ends, py::arg("image"),
        py::arg("max_gap") = defaults.max_gap, py::arg("min_length") = defaults.min_length,
        kSegmentEndsDoc);
}

}  // namespace binimg_python
