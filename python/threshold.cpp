// Thresholds on numpy grey images, with scikit-image's names, arguments and return values.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "arrays.h"
#include "bindings.h"
#include "binimg/image_file.h"
#include "binimg/threshold.h"

namespace binimg_python {

namespace {

// A 2-D uint8, uint16 or bool array as a grey image of its dtype's range (255, 65535, or 1).
// uint8 and uint16 arrays whose pixels lie side by side in each row are read where they are
// (the array is held, so the view stays valid with the GIL released); others, and bool arrays
// (whose bytes are made 0 or 1), are copied first.
class GreyInput {
 public:
  // The checks go from type to dtype to shape: TypeError for anything that is no array or has the
  // wrong dtype, ValueError for a wrong number of dimensions, an empty image or one too large.
  // Then view_ is set either on the array's own memory or on copy_, and callers need not know
  // which.
  explicit GreyInput(const py::handle& object) {
    if (!py::isinstance<py::array>(object)) {
      throw py::type_error(
          "image must be a numpy array, not " +
          py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
    }
    array_ = py::reinterpret_borrow<py::array>(object);
    // 'b' is numpy's kind for bool and 'u' for unsigned integers; signed and float arrays are
    // refused rather than converted.
    const char kind = array_.dtype().kind();
    const auto size = array_.itemsize();
    if (!(kind == 'b' || (kind == 'u' && (size == 1 || size == 2)))) {
      throw py::type_error("image must be a 2-D array of uint8, uint16 or bool, not " +
                           py::str(array_.dtype()).cast<std::string>());
    }
    if (array_.ndim() != 2) {
      throw py::value_error("image must have 2 dimensions, not " + std::to_string(array_.ndim()));
    }
    // Samples of the other byte order are turned round first, so that they read as numbers.
    if (size == 2 && !array_.dtype().attr("isnative").cast<bool>()) {
      array_ = array_.attr("astype")(array_.dtype().attr("newbyteorder")("=")).cast<py::array>();
    }
    // Shape, strides and data pointer are read only from here on, since the conversion above may
    // have put another array into array_.
    const py::ssize_t height = array_.shape(0);
    const py::ssize_t width = array_.shape(1);
    // Refusing empty images also keeps height - 1 from going below zero in the in-place count.
    if (height == 0 || width == 0) {
      throw py::value_error("image is empty (" + std::to_string(height) + " x " +
                            std::to_string(width) + ")");
    }
    // The view holds its sizes as int, so this check has to come before the casts.
    if (height > INT_MAX || width > INT_MAX) {
      throw py::value_error("image is too large");
    }
    view_.width = static_cast<int>(width);
    view_.height = static_cast<int>(height);
    view_.maxval = kind == 'b' ? 1 : size == 1 ? 255 : 65535;
    const py::ssize_t row_step = array_.strides(0);
    const bool aligned = reinterpret_cast<std::uintptr_t>(array_.data()) % size == 0;
    // Reading in place needs samples that are aligned and adjacent, and rows that run forwards
    // without overlapping, a whole number of samples apart. A uint16 crop 100 wide from an array
    // 120 wide passes: its row step is 240 bytes, at least 200, so the stride is 120 samples. a[:,
    // ::2] fails on its column step, and a[::-1] on its negative row step.
    const bool in_place = kind == 'u' && aligned && array_.strides(1) == size &&
                          row_step >= width * size && row_step % size == 0;
    if (in_place) {
      const auto stride = static_cast<std::size_t>(row_step / size);
      // The last row counts only up to its last pixel, so the span does not run past the end of a
      // cropped buffer. With 3 rows, width 100 and stride 120 it is 120 * 2 + 100 = 340 samples,
      // not 360.
      const std::size_t count =
          stride * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width);
      view_.stride = stride;
      if (size == 1) {
        view_.grey8 = {static_cast<const std::uint8_t*>(array_.data()), count};
      } else {
        view_.grey16 = {static_cast<const std::uint16_t*>(array_.data()), count};
      }
      return;
    }
    // Sizes and maxval are set before allocate(), which takes no arguments and has to go by them.
    copy_.width = view_.width;
    copy_.height = view_.height;
    copy_.maxval = view_.maxval;
    copy_.allocate();
    const auto* const base = static_cast<const char*>(array_.data());
    const py::ssize_t step = array_.strides(1);
    std::size_t at = 0;
    for (py::ssize_t y = 0; y < height; ++y) {
      // The steps are signed byte counts from the first pixel, so a flipped array, whose row_step
      // is negative, is walked correctly too.
      const char* const row = base + y * row_step;
      for (py::ssize_t x = 0; x < width; ++x, ++at) {
        if (size == 2) {
          std::uint16_t v = 0;
          // memcpy because the sample may lie at an odd address, where reading it through a uint16
          // pointer would be undefined.
          std::memcpy(&v, row + x * step, 2);
          copy_.grey16[at] = v;
        } else {
          const auto v = static_cast<std::uint8_t>(row[x * step]);
          // A bool array made as a view of other bytes can hold values such as 2; they become 1 to
          // stay within maxval.
          copy_.grey8[at] = kind == 'b' ? (v != 0 ? 1 : 0) : v;
        }
      }
    }
    view_ = copy_;
  }

  // The reference is good only while this GreyInput lives, so callers keep the object in scope
  // past the GIL-free block.
  const binimg::GreyView& view() const { return view_; }

 private:
  py::array array_;
  // Filled only when the array cannot be read in place.
  binimg::GreyImage copy_;
  binimg::GreyView view_;
};

// Histogram methods give a grey value (int, as scikit-image's bin centres); li and mean a float.
py::object global(const py::handle& image, binimg::ThresholdMethod method) {
  const GreyInput grey(image);
  double t = 0;
  {
    // Only the view and plain values are used while the GIL is released; the Python number is made
    // after the block has taken it back.
    py::gil_scoped_release release;
    t = binimg::global_threshold(grey.view(), method);
  }
  if (method == binimg::ThresholdMethod::li || method == binimg::ThresholdMethod::mean) {
    return py::float_(t);
  }
  return py::int_(static_cast<long long>(t));
}

// Gives one threshold per pixel, as a float64 array of the image's shape.
py::array_t<double> local(const py::handle& image, const binimg::Threshold& threshold) {
  const GreyInput grey(image);
  const binimg::GreyView& view = grey.view();
  py::array_t<double> out(
      {static_cast<py::ssize_t>(view.height), static_cast<py::ssize_t>(view.width)});
  // The pointer is taken while the GIL is held, and the library then fills the numpy buffer
  // directly. The new array is in C order, so pixel (y, x) belongs at cells[y * width + x].
  double* const cells = out.mutable_data();
  {
    py::gil_scoped_release release;
    binimg::threshold_image(view, threshold,
                            std::span<double>(cells, static_cast<std::size_t>(out.size())));
  }
  return out;
}

// Turns an unknown name into a ValueError that lists the accepted ones; the list is plain text and
// has to be kept in step with the library's names.
binimg::ThresholdMethod method_named(const std::string& name) {
  const auto method = binimg::threshold_method_named(name);
  if (!method) {
    throw py::value_error(
        "method " + name +
        " is not one of otsu, li, yen, triangle, isodata, mean, sauvola, niblack, "
        "adaptive_mean, adaptive_gaussian");
  }
  return *method;
}

constexpr char kGlobalDoc[] = R"(Return the threshold value of the image by %s.

The same value as skimage.filters.threshold_%s on a uint8 or uint16 image. Pixels above it
are foreground: ``binary = image > threshold``.

Parameters
----------
image : (M, N) ndarray of uint8, uint16 or bool

Returns
-------
threshold : %s
)";

// Each turn replaces the first "%s" still left, so the parts must come in the order of the
// template: description, name, return type. With fewer placeholders than parts, find would give
// npos and replace would throw while the module loads.
std::string global_doc(const char* what, const char* name, const char* type) {
  std::string doc(kGlobalDoc);
  for (const char* part : {what, name, type}) {
    doc.replace(doc.find("%s"), 2, part);
  }
  return doc;
}

constexpr char kSauvolaDoc[] = R"(Return Sauvola's local threshold of every pixel.

T = m (1 + k (s / r - 1)), m and s the mean and standard deviation of the window_size square
about the pixel over a reflecting border, as skimage.filters.threshold_sauvola computes it (the
same doubles on uint8 images).

Parameters
----------
image : (M, N) ndarray of uint8, uint16 or bool
window_size : int, optional
    Odd, 3 or more.
k : float, optional
r : float, optional
    The standard deviation's dynamic range; by default half the dtype's range.

Returns
-------
threshold : (M, N) ndarray of float64
    ``binary = image > threshold``.
)";

constexpr char kNiblackDoc[] = R"(Return Niblack's local threshold of every pixel.

T = m - k s, m and s the mean and standard deviation of the window_size square about the pixel
over a reflecting border, as skimage.filters.threshold_niblack computes it.

Returns
-------
threshold : (M, N) ndarray of float64
    ``binary = image > threshold``.
)";

constexpr char kBinarizeDoc[] = R"(Return the binary image of a grey image by a threshold method.

Parameters
----------
image : (M, N) ndarray of uint8, uint16 or bool
method : str, optional
    A global method (otsu, li, yen, triangle, isodata, mean: scikit-image's value for the whole
    image) or a local one (sauvola, niblack: scikit-image's; adaptive_mean, adaptive_gaussian:
    OpenCV's adaptiveThreshold, the window's mean rounded, minus offset, over a replicated
    border).
window_size : int, optional
    The local methods' odd window, 3 or more.
k : float, optional
    Sauvola's and Niblack's k.
r : float, optional
    Sauvola's r; by default half the dtype's range.
offset : float, optional
    What the adaptive methods take from the mean (OpenCV's C).
invert : bool, optional
    Foreground at or below the threshold (dark ink on light paper) instead of above it.

Returns
-------
binary : (M, N) ndarray of uint8
    255 foreground, 0 background.
)";

}  // namespace

void register_threshold(py::module_& m) {
  using binimg::ThresholdMethod;
  // Each name must start with the ten characters "threshold_", which are skipped to get the
  // method's short name for the docs. The type text has to agree with the branch in global() that
  // returns a float for li and mean.
  const struct {
    const char* name;
    const char* what;
    ThresholdMethod method;
    const char* type;
  } globals[] = {
      {"threshold_otsu", "Otsu's method", ThresholdMethod::otsu, "int"},
      {"threshold_li", "Li's minimum cross entropy", ThresholdMethod::li, "float"},
      {"threshold_yen", "Yen's method", ThresholdMethod::yen, "int"},
      {"threshold_triangle", "the triangle algorithm", ThresholdMethod::triangle, "int"},
      {"threshold_isodata", "the ISODATA method", ThresholdMethod::isodata, "int"},
      {"threshold_mean", "the mean of its grey values", ThresholdMethod::mean, "float"},
  };
  for (const auto& g : globals) {
    // A local copy for the lambda to capture by value, as the table is gone once registration
    // returns but the function is called later.
    const ThresholdMethod method = g.method;
    // "threshold_otsu" + 10 points at "otsu". The temporary doc string may die after this
    // statement, because pybind11 keeps its own copy.
    m.def(
        g.name, [method](const ArrayArg& image) { return global(image, method); }, py::arg("image"),
        global_doc(g.what, g.name + 10, g.type).c_str());
  }
  m.def(
      "threshold_sauvola",
      [](const ArrayArg& image, int window_size, double k, std::optional<double> r) {
        binimg::Threshold t;
        t.method = ThresholdMethod::sauvola;
        t.window = window_size;
        t.k = k;
        // None arrives as an empty optional, converted by pybind11/stl.h, and is handed on as
        // such.
        t.r = r;
        return local(image, t);
      },
      py::arg("image"), py::arg("window_size") = 15, py::arg("k") = 0.2, py::arg("r") = py::none(),
      kSauvolaDoc);
  m.def(
      "threshold_niblack",
      [](const ArrayArg& image, int window_size, double k) {
        // r keeps its default here, since Niblack's formula has no dynamic range.
        binimg::Threshold t;
        t.method = ThresholdMethod::niblack;
        t.window = window_size;
        t.k = k;
        return local(image, t);
      },
      py::arg("image"), py::arg("window_size") = 15, py::arg("k") = 0.2, kNiblackDoc);
  m.def(
      "binarize",
      [](const ArrayArg& image, const std::string& method, int window_size, double k,
         std::optional<double> r, double offset, bool invert) {
        binimg::Threshold t;
        // The name is looked up before the image is read, so a misspelt method raises without
        // copying any pixels.
        t.method = method_named(method);
        t.window = window_size;
        t.k = k;
        t.r = r;
        t.offset = offset;
        t.invert = invert;
        const GreyInput grey(image);
        binimg::Image binary;
        {
          py::gil_scoped_release release;
          binary = binimg::binarize(grey.view(), t);
        }
        return to_array(std::move(binary), false);
      },
      py::arg("image"), py::arg("method") = "otsu", py::kw_only(), py::arg("window_size") = 15,
      py::arg("k") = 0.2, py::arg("r") = py::none(), py::arg("offset") = 0.0,
      py::arg("invert") = false, kBinarizeDoc);
}

}  // namespace binimg_python
