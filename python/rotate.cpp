#include <pybind11/pybind11.h>

#include "arrays.h"
#include "bindings.h"
#include "binimg/rotate.h"

namespace binimg_python {

namespace {

constexpr char kRotateDoc[] = R"(Rotates a binary image about its centre and cleans up the result.

Every pixel off the outermost rows and columns is sent to its place turned by ``angle``
degrees about the centre (``width // 2``, ``height // 2``); specks that the mapping leaves alone
are removed and holes with more than three foreground neighbours filled. The result is exactly
the ``rotator`` program's image. With rows growing downward, a positive angle turns the picture
clockwise as displayed.

Parameters
----------
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground.
angle : float
    Degrees; an infinite or NaN angle gives an empty (all background) image.

threads : int, optional
    Threads to use within this one image: 1 (the default) keeps the work in the calling
    thread, n uses up to n, -1 one a core. The result is the same for every count.
Returns
-------
rotated : (M, N) ndarray of the input's dtype, with its foreground value

Examples
--------
>>> import numpy as np, binimg
>>> bar = np.zeros((9, 9), dtype=bool); bar[4, 2:7] = True
>>> binimg.rotate(bar, 90.0)[:, 4].nonzero()[0]   # each offset truncated toward the centre
array([2, 3, 4])
)";

py::array rotate(const py::handle& image, double angle, int threads) {
  const binimg::Threads count = threads_of(threads);
  const InputImage input(image, "image");
  binimg::Image result;
  {
    py::gil_scoped_release release;
    result = binimg::rotate(input.view(), angle, count);
  }
  return input.like_input(std::move(result));
}

}  // namespace

void register_rotate(py::module_& m) {
  m.def("rotate", &rotate, py::arg("image"), py::arg("angle"), py::kw_only(),
        py::arg("threads") = 1, kRotateDoc);
}

}  // namespace binimg_python
