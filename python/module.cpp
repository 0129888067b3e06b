// The extension module `binimg._binimg` (re-exported as `binimg` by the package's __init__.py):
// the suite's library on numpy arrays. Each capability registers its functions from a
// translation unit of its own.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "binimg/image.h"
#include "binimg/version.h"

PYBIND11_MODULE(_binimg, m) {
  m.doc() =
      "Binary image processing on numpy arrays: Hilditch thinning, region labeling with an\n"
      "automatic size threshold, rotation with clean-up, the straight-line Hough transform and\n"
      "least-distance matching of peak lists.\n\n"
      "Images are 2-D arrays of bool (True is foreground) or uint8 (every non-zero pixel is\n"
      "foreground, as numpy, scikit-image and OpenCV take a mask). Results are new arrays of the\n"
      "input's shape and dtype with its foreground value: bool gives bool, a 0/1 mask 0/1, a\n"
      "0/255 image 0/255; a uint8 image of several non-zero values gives 0/255. The GIL is\n"
      "released while the library works, so threads run in parallel.";
  m.attr("__version__") = BINIMG_VERSION;
  // Faults in what was handed in are ValueError; memory that cannot be had is MemoryError with
  // a message (pybind11's own says only "std::bad_alloc"). A message may name a file in bytes
  // that are not UTF-8: it is decoded as os.fsdecode decodes names.
  pybind11::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) {
        std::rethrow_exception(p);
      }
    } catch (const binimg::Error& e) {
      if (PyObject* const text = PyUnicode_DecodeFSDefault(e.what())) {
        PyErr_SetObject(PyExc_ValueError, text);
        Py_DECREF(text);
      }
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "not enough memory for the images");
    }
  });
  binimg_python::register_hough(m);
  binimg_python::register_image_file(m);
  binimg_python::register_label(m);
  binimg_python::register_label_tile(m);
  binimg_python::register_match(m);
  binimg_python::register_region_props(m);
  binimg_python::register_rotate(m);
  binimg_python::register_rotate_window(m);
  binimg_python::register_skeleton(m);
  binimg_python::register_thin(m);
  binimg_python::register_threshold(m);
}
