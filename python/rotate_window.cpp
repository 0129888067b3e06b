/*
 * Exposes three Python functions for turning an image piece by piece: the size of the turned
 * result, the part of the source that a window of the result needs, and the pixels of that window
 * computed from a crop. All three first turn the shape and angle into one checked description,
 * from which the library works out the result's extent. Windows arrive as numpy-style slices and
 * are resolved against that extent. A caller normally asks for the source rectangle first, cuts
 * the crop there, and passes the crop's position back as the origin.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "bindings.h"
#include "binimg/rotate_window.h"

namespace binimg_python {

namespace {

constexpr char kRotatedShapeDoc[] =
    R"(The shape of ``binimg.rotate(image, angle, expand=expand)`` for an image of ``shape``.

Parameters
----------
shape : (int, int)
    The image's (rows, columns).
angle : float
    Degrees, finite.
expand : bool, optional

Returns
-------
(int, int)

Examples
--------
>>> import binimg
>>> binimg.rotated_shape((2, 5), 90.0, expand=True)
(5, 2)
)";

constexpr char kRotateSourceDoc[] =
    R"(The part of the image that a window of its rotation takes its pixels from.

For an image of ``shape`` turned as ``binimg.rotate(image, angle, expand=expand)`` (the inverse
mapping), the smallest rectangle of the image holding every pixel that the result's ``window``
takes, as a pair of slices to index the image with. ``(slice(0, 0), slice(0, 0))`` when the window
lies wholly where the turned image is not (its pixels are all background). With
``rotate_window``, this turns an image held in pieces (tiles, dask chunks) one window at a time.

Parameters
----------
shape : (int, int)
    The whole image's (rows, columns).
angle : float
    Degrees, finite, as for ``binimg.rotate``.
window : (slice, slice)
    Rows and columns of the result, as numpy indexes them (steps of 1).
expand : bool, optional

Returns
-------
(slice, slice)

Examples
--------
>>> import binimg
>>> binimg.rotate_source((3, 4), 180.0, (slice(0, 1), slice(0, 2)))   # the bottom right
(slice(2, 3, 1), slice(2, 4, 1))
)";

constexpr char kRotateWindowDoc[] = R"(One window of an image's rotation, from a crop of the image.

The pixels that ``binimg.rotate(image, angle, expand=expand)`` (the inverse mapping) gives in
``window``, exactly, where ``crop`` is ``image[origin[0]:, origin[1]:]`` cut to any size that
holds ``image[binimg.rotate_source(image.shape, angle, window, expand=expand)]``: so windows that
tile the result can be turned apart, each from the part of the image it needs.

Parameters
----------
crop : (P, Q) ndarray of bool or uint8
    Part of the whole image. uint8 values are copied as they are (a label or grey value
    survives), as the library turns them; bool stays bool.
angle : float
    Degrees, finite.
window : (slice, slice)
    Rows and columns of the result, as numpy indexes them (steps of 1).
shape : (int, int), optional
    The whole image's (rows, columns); by default the crop is the whole image.
origin : (int, int), optional
    The (row, column) of the crop's first pixel in the whole image.
expand : bool, optional

Returns
-------
window : ndarray of the crop's dtype, of the window's shape

Raises
------
ValueError
    An angle that is not finite, a window outside the result, a crop outside the image or one
    that does not hold what the window takes.

Examples
--------
>>> import numpy as np, binimg
>>> image = np.arange(1, 13, dtype=np.uint8).reshape(3, 4)
>>> window = (slice(0, 2), slice(1, 3))
>>> rows, cols = binimg.rotate_source(image.shape, 90.0, window)
>>> rows, cols
(slice(1, 3, 1), slice(1, 3, 1))
>>> binimg.rotate_window(image[rows, cols], 90.0, window, shape=image.shape,
...                      origin=(rows.start, cols.start))
array([[10,  6],
       [11,  7]], dtype=uint8)
)";

using Shape = std::pair<py::ssize_t, py::ssize_t>;

// Narrows a Python integer to the int that the library's sizes use. Zero is allowed. A value such
// as 2147483648, one above INT_MAX where int has 32 bits, raises ValueError rather than wrapping
// to a negative side; name tells the caller which argument was wrong.
int side_of(py::ssize_t value, const char* name) {
  if (value < 0 || value > INT_MAX) {
    throw py::value_error(std::string(name) + " must be from 0 to " + std::to_string(INT_MAX) +
                          ", not " + std::to_string(value));
  }
  return static_cast<int>(value);
}

// One whole-image turn after checking: sides within int range and a finite angle. Width comes
// first here, while Shape holds rows first.
struct Turn {
  int width, height;
  double degrees;
  bool expand;
};

// Swaps the order of the pair: shape (2, 5) becomes width 5 and height 2. Code that needs a Turn
// should get it here, since the functions below rely on these checks and do not repeat them.
Turn turn_of(const Shape& shape, double angle, bool expand) {
  if (!std::isfinite(angle)) {
    throw py::value_error("angle must be finite, not " +
                          py::repr(py::float_(angle)).cast<std::string>());
  }
  return {side_of(shape.second, "shape's columns"), side_of(shape.first, "shape's rows"), angle,
          expand};
}

// Callers here use only the width and height of this rectangle: they are the size of the result,
// against which windows are resolved.
binimg::PixelRect extent_of(const Turn& t) {
  return binimg::rotate_inverse_extent(t.width, t.height, t.degrees, t.expand);
}

// A window as numpy indexes it: slices with steps of 1, bounds taken as numpy takes them.
binimg::PixelRect window_of(const py::tuple& window, const binimg::PixelRect& extent) {
  // Plain integer indexes are refused as well as tuples of the wrong length, because a window
  // keeps both of its dimensions.
  if (window.size() != 2 || !py::isinstance<py::slice>(window[0]) ||
      !py::isinstance<py::slice>(window[1])) {
    throw py::value_error("window must be a pair of slices (rows, columns)");
  }
  // Resolves one slice against one side of the result and writes its start and length.
  const auto bounds = [](const py::handle& item, int length, int& start, int& count) {
    py::ssize_t from = 0;
    py::ssize_t to = 0;
    py::ssize_t step = 0;
    py::ssize_t size = 0;
    // Negative and overlong bounds are settled here as Python does it: for length 5, slice(-2,
    // None) gives start 3 and size 2, and slice(3, 100) gives the same. On failure a Python error
    // is already set, so it is passed on as it is.
    if (!py::reinterpret_borrow<py::slice>(item).compute(length, &from, &to, &step, &size)) {
      throw py::error_already_set();
    }
    if (step != 1) {
      throw py::value_error("window's slices must have steps of 1");
    }
    // With a step of 1 both values now lie between 0 and length, which is itself an int, so the
    // casts lose nothing. A reversed slice such as slice(4, 2) ends up with size 0.
    start = static_cast<int>(from);
    count = static_cast<int>(size);
  };
  binimg::PixelRect r;
  // Index 0 of the window is rows, so it goes with the height and y; swapping the two calls would
  // transpose every window.
  bounds(window[0], extent.height, r.y, r.height);
  bounds(window[1], extent.width, r.x, r.width);
  return r;
}

// Turns a rectangle back into half-open slices, rows first: x 2, y 2, width 2, height 1 becomes
// slice(2, 3, 1) and slice(2, 4, 1).
py::tuple slices_of(const binimg::PixelRect& r) {
  return py::make_tuple(py::slice(r.y, r.y + r.height, 1), py::slice(r.x, r.x + r.width, 1));
}

py::tuple rotated_shape(const Shape& shape, double angle, bool expand) {
  const binimg::PixelRect extent = extent_of(turn_of(shape, angle, expand));
  return py::make_tuple(extent.height, extent.width);
}

// The same Turn gives the extent that the window is resolved against and the rectangle it is
// mapped back to, so both steps speak of the same result.
py::tuple rotate_source(const Shape& shape, double angle, const py::tuple& window, bool expand) {
  const Turn t = turn_of(shape, angle, expand);
  const binimg::PixelRect rect = window_of(window, extent_of(t));
  return slices_of(binimg::rotate_inverse_source(t.width, t.height, t.degrees, t.expand, rect));
}

py::array rotate_window(const ArrayArg& crop, double angle, const py::tuple& window,
                        const std::optional<Shape>& shape, const Shape& origin, bool expand) {
  // uint8 value for value, bool (or anything else, which InputImage refuses) as a mask.
  const auto kind_of = [&] {
    // Kind 'u' covers unsigned integers of every width, so the item size is needed to single out
    // uint8. A uint16 array therefore falls through to binary.
    if (py::isinstance<py::array>(crop)) {
      const auto array = py::reinterpret_borrow<py::array>(crop);
      if (array.dtype().kind() == 'u' && array.itemsize() == 1) {
        return InputImage::any_uint8;
      }
    }
    return InputImage::binary;
  };
  const InputImage::Accept accept = kind_of();
  // Stays empty for a crop without pixels, for which no InputImage is built; the lines below test
  // it before each use.
  std::optional<InputImage> input;
  std::optional<Shape> whole = shape;
  // The two-dimensional test matters: an empty list or a one-dimensional empty array still goes to
  // InputImage.
  if (py::isinstance<py::array>(crop) && py::reinterpret_borrow<py::array>(crop).size() == 0 &&
      py::reinterpret_borrow<py::array>(crop).ndim() == 2) {
    // A crop with no pixels serves a window that takes none.
    whole = whole ? whole : Shape{0, 0};
  } else {
    input.emplace(crop, "crop", accept);
    whole = whole ? whole : Shape{input->view().height(), input->view().width()};
  }
  // Without an InputImage the dtype is read from the array itself, where kind 'b' is numpy's bool.
  const bool is_bool =
      input ? input->is_bool() : py::reinterpret_borrow<py::array>(crop).dtype().kind() == 'b';
  const Turn t = turn_of(*whole, angle, expand);
  // The window is measured on the turn of the whole image, not of the crop, so windows from
  // different crops share one coordinate system.
  const binimg::PixelRect rect = window_of(window, extent_of(t));
  const binimg::ConstImageView view = input ? input->view() : binimg::ConstImageView();
  // The origin arrives as (row, column), but the library call below takes the column first. A
  // negative value raises ValueError here.
  const int row = side_of(origin.first, "origin's row");
  const int column = side_of(origin.second, "origin's column");
  binimg::Image result;
  {
    py::gil_scoped_release release;
    result = binimg::rotate_inverse_window(view, column, row, t.width, t.height, t.degrees,
                                           t.expand, rect);
  }
  // The sides come from the resolved window, so a window of no rows and three columns gives an
  // array of shape (0, 3) and windows can still be joined along either axis.
  if (result.empty()) {
    // An empty window: an array of no pixels, of its shape.
    const std::vector<py::ssize_t> sides{rect.height, rect.width};
    // The two array types differ, so each is converted to py::array to give the conditional a
    // single type.
    return is_bool ? py::array(py::array_t<bool>(sides))
                   : py::array(py::array_t<std::uint8_t>(sides));
  }
  return to_array(std::move(result), is_bool);
}

}  // namespace

void register_rotate_window(py::module_& m) {
  m.def("rotated_shape", &rotated_shape, py::arg("shape"), py::arg("angle"), py::kw_only(),
        py::arg("expand") = false, kRotatedShapeDoc);
  m.def("rotate_source", &rotate_source, py::arg("shape"), py::arg("angle"), py::arg("window"),
        py::kw_only(), py::arg("expand") = false, kRotateSourceDoc);
  // pybind11 converts default values to Python objects when def runs. None becomes an empty
  // optional, by way of pybind11/stl.h, and stands for a crop that is the whole image.
  m.def("rotate_window", &rotate_window, py::arg("crop"), py::arg("angle"), py::arg("window"),
        py::kw_only(), py::arg("shape") = py::none(), py::arg("origin") = Shape{0, 0},
        py::arg("expand") = false, kRotateWindowDoc);
}

}  // namespace binimg_python
