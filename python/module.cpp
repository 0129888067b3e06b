// The Python module `binimg`: the suite's library on numpy arrays. Each capability registers its
// functions from a translation unit of its own.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "binimg/image.h"

PYBIND11_MODULE(binimg, m) {
  m.doc() =
      "Binary image processing on numpy arrays: Hilditch thinning, region labeling with an\n"
      "automatic size threshold, rotation with clean-up, the straight-line Hough transform and\n"
      "least-distance matching of peak lists.\n\n"
      "Images are 2-D arrays of bool (True is foreground) or uint8 (255 is foreground, 0 the\n"
      "background, as in the suite's files). Results are new arrays of the input's shape and\n"
      "dtype. The GIL is released while the library works, so threads run in parallel.";
  m.attr("__version__") = BINIMG_VERSION;
  // Faults in what was handed in are ValueError; memory that cannot be had is MemoryError
  // (pybind11 maps std::bad_alloc itself).
  pybind11::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) {
        std::rethrow_exception(p);
      }
    } catch (const binimg::Error& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
  binimg_python::register_hough(m);
  binimg_python::register_image_file(m);
  binimg_python::register_label(m);
  binimg_python::register_match(m);
  binimg_python::register_rotate(m);
  binimg_python::register_skeleton(m);
  binimg_python::register_thin(m);
}
