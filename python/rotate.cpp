/*
 * Adds a Python function that turns a binary image about its centre by one of two library
 * mappings, picked by a string. Arguments are checked first, then the array is wrapped as an input
 * image, then the library turns it with the interpreter lock released. The same input object
 * builds the returned array, so the result follows the form of what the caller passed in.
 * register_rotate attaches the function and its help text to a module.
 */
#include <pybind11/pybind11.h>

#include <cmath>
#include <string>

#include "arrays.h"
#include "bindings.h"
#include "binimg/rotate.h"

namespace binimg_python {

namespace {

constexpr char kRotateDoc[] = R"(Rotates a binary image about its centre.

By default (``method="inverse"``) every pixel of the result takes the value of the source pixel
nearest to where it came from, as ``skimage.transform.rotate(order=0)`` and OpenCV's
``warpAffine`` with ``INTER_NEAREST`` do: no holes, no specks, thin lines kept. The centre is the
image's own, ``((width - 1) / 2, (height - 1) / 2)``, so 180 degrees flips the image both ways;
quarter turns are exact. With rows growing downward, a positive angle turns the picture
clockwise as displayed (scikit-image's and OpenCV's positive angles turn it the other way:
``binimg.rotate(a, 30)`` is ``skimage.transform.rotate(a, -30, order=0)``).

``method="forward"`` is the ``rotator`` program's turn, exactly its image: every pixel off the
outermost rows and columns sent to its place about ``(width // 2, height // 2)``, then specks
removed and holes with more than three foreground neighbours filled.

Parameters
----------
image : (M, N) ndarray of bool or uint8
    True, or any non-zero uint8 value, is foreground.
angle : float
    Degrees, finite.
expand : bool, optional
    Enlarge the result to hold the whole turned image (as scikit-image's ``resize=True`` and
    PIL's ``expand=True``); by default it keeps the input's shape and the corners are cut off.
    Not with ``method="forward"``.
method : {"inverse", "forward"}, optional
threads : int, optional
    Threads to use within this one image (the mapping, and the passes over a picture that is
    not 0/255): 1 (the default) keeps the work in the calling thread, n uses up to n, -1 one a
    core. The result is the same for every count.

Returns
-------
rotated : ndarray of the input's dtype, with its foreground value
    The input's shape, or the expanded one.

Raises
------
ValueError
    An angle that is not finite, an unknown method, or ``expand`` with ``method="forward"``.

Examples
--------
>>> import numpy as np, binimg
>>> bar = np.zeros((9, 9), dtype=bool); bar[4, 5:8] = True
>>> binimg.rotate(bar, 90.0)[:, 4].nonzero()[0]   # right of the centre goes below it
array([5, 6, 7])
>>> binimg.rotate(np.ones((2, 5), dtype=bool), 90.0, expand=True).shape
(5, 2)
)";

// The method, expand and angle are all checked before the array is wrapped, so a bad option raises
// ValueError without the cost of reading a large picture.
py::array rotate(const ArrayArg& image, double angle, bool expand, const std::string& method,
                 int threads) {
  const binimg::Threads count = threads_of(threads);
  if (method != "inverse" && method != "forward") {
    throw py::value_error("method must be \"inverse\" or \"forward\", not \"" + method + "\"");
  }
  const bool forward = method == "forward";
  // The forward call further down takes no expand argument, so the pair is refused here; otherwise
  // the option would be dropped silently.
  if (forward && expand) {
    throw py::value_error(
        "expand does not go with method=\"forward\": rotator's turn keeps the "
        "image's shape");
  }
  if (!std::isfinite(angle)) {
    // Going through Python's repr spells the value as the caller knows it, such as nan or -inf.
    throw py::value_error("angle must be finite, not " +
                          py::repr(py::float_(angle)).cast<std::string>());
  }
  const InputImage input(image, "image", InputImage::binary, count);
  binimg::Image result;
  {
    // No Python object may be created or changed inside this block. result is declared outside it
    // so that it lives on until the lock is held again and like_input can build the array.
    py::gil_scoped_release release;
    result = forward ? binimg::rotate(input.view(), angle, count)
                     : binimg::rotate_inverse(input.view(), angle, expand, count);
  }
  return input.like_input(std::move(result), count);
}

}  // namespace

void register_rotate(py::module_& m) {
  // Everything after angle is keyword-only, so binimg.rotate(a, 30, True) is a TypeError.
  m.def("rotate", &rotate, py::arg("image"), py::arg("angle"), py::kw_only(),
        py::arg("expand") = false, py::arg("method") = "inverse", py::arg("threads") = 1,
        kRotateDoc);
}

}  // namespace binimg_python
