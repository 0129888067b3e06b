/*
 * Exposes binimg's thinning to Python as a module function. A call checks its plain arguments
 * first, then wraps the array as a binary InputImage, thins that image's view with the GIL
 * released, and turns the result into an array through the same InputImage, which therefore has to
 * stay alive for the whole call.
 */
#include <pybind11/pybind11.h>

#include <string>

#include "arrays.h"
#include "bindings.h"
#include "binimg/thin.h"

namespace binimg_python {

namespace {

constexpr char kThinDoc[] = R"(Thins every foreground region to lines one pixel wide (Hilditch).

In passes over the image in raster order, every foreground pixel that Hilditch's six conditions
let go is marked, and the marks are cleared at the end of the pass, until a pass marks nothing.
With ``connectivity=4`` the result is exactly the ``skeletonize`` program's image. With
``connectivity=8`` the connection number is counted on the background instead, the 8-connected
form of the algorithm: 8-connected regions stay whole and one pixel wide, and 4-connected holes
are kept.

Parameters
----------
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground.
connectivity : {4, 8}, optional

threads : int, optional
    Threads to use within this one image: 1 (the default) keeps the work in the calling
    thread, n uses up to n, -1 one a core. The result is the same for every count.
Returns
-------
skeleton : (M, N) ndarray of the input's dtype, with its foreground value

Examples
--------
>>> import numpy as np, binimg
>>> square = np.zeros((7, 7), dtype=bool); square[1:6, 1:6] = True
>>> binimg.thin(square).nonzero()
(array([3, 3, 3]), array([2, 3, 4]))
)";

binimg::Connectivity connectivity_of(int connectivity) {
  if (connectivity == 4) {
    return binimg::Connectivity::four;
  }
  if (connectivity == 8) {
    return binimg::Connectivity::eight;
  }
  throw py::value_error("connectivity must be 4 or 8, not " + std::to_string(connectivity));
}

py::array thin(const ArrayArg& image, int connectivity, int threads) {
  // The thread count and connectivity are checked before the image is taken in, so a bad value
  // raises without any work on the array.
  const binimg::Threads count = threads_of(threads);
  const binimg::Connectivity form = connectivity_of(connectivity);
  const InputImage input(image, "image", InputImage::binary, count);
  // Declared outside the block because the numpy array may only be made from it once the GIL is
  // held again.
  binimg::Image result;
  {
    py::gil_scoped_release release;
    result = binimg::thin(input.view(), form, count);
  }
  return input.like_input(std::move(result), count);
}

}  // namespace

void register_thin(py::module_& m) {
  // connectivity stands before py::kw_only(), so thin(image, 8) is accepted, while threads has to
  // be named.
  m.def("thin", &thin, py::arg("image"), py::arg("connectivity") = 4, py::kw_only(),
        py::arg("threads") = 1, kThinDoc);
}

}  // namespace binimg_python
