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

// A 2-D uint8, uint16 or bool array as a GreyImage of its dtype's range (255, 65535, or 1).
binimg::GreyImage grey_of(const py::handle& object) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error("image must be a numpy array, not " +
                         py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
  }
  const auto array = py::reinterpret_borrow<py::array>(object);
  const char kind = array.dtype().kind();
  const auto size = array.itemsize();
  if (!(kind == 'b' || (kind == 'u' && (size == 1 || size == 2)))) {
    throw py::type_error("image must be a 2-D array of uint8, uint16 or bool, not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2) {
    throw py::value_error("image must have 2 dimensions, not " + std::to_string(array.ndim()));
  }
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  if (height == 0 || width == 0) {
    throw py::value_error("image is empty (" + std::to_string(height) + " x " +
                          std::to_string(width) + ")");
  }
  if (height > INT_MAX || width > INT_MAX) {
    throw py::value_error("image is too large");
  }
  binimg::GreyImage grey;
  grey.width = static_cast<int>(width);
  grey.height = static_cast<int>(height);
  grey.maxval = kind == 'b' ? 1 : size == 1 ? 255 : 65535;
  const auto* const base = static_cast<const char*>(array.data());
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (kind == 'u' && size == 1 && array.strides(1) == 1 && array.strides(0) == width) {
    // C order: one pass, no zeros written first.
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(base);
    grey.grey.assign(bytes, bytes + count);
    return grey;
  }
  grey.grey.resize(count);
  std::uint16_t* out = grey.grey.data();
  for (py::ssize_t y = 0; y < height; ++y) {
    const char* const row = base + y * array.strides(0);
    const py::ssize_t step = array.strides(1);
    if (size == 2) {
      for (py::ssize_t x = 0; x < width; ++x) {
        std::memcpy(out + x, row + x * step, 2);
      }
    } else if (step == 1) {
      const auto* const bytes = reinterpret_cast<const std::uint8_t*>(row);
      std::copy(bytes, bytes + width, out);
    } else {
      for (py::ssize_t x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint8_t>(row[x * step]);
      }
    }
    if (kind == 'b') {
      for (py::ssize_t x = 0; x < width; ++x) {
        out[x] = out[x] != 0 ? 1 : 0;
      }
    }
    out += width;
  }
  return grey;
}

// Histogram methods give a grey value (int, as scikit-image's bin centres); li and mean a float.
py::object global(const py::handle& image, binimg::ThresholdMethod method) {
  const binimg::GreyImage grey = grey_of(image);
  double t = 0;
  {
    py::gil_scoped_release release;
    t = binimg::global_threshold(grey, method);
  }
  if (method == binimg::ThresholdMethod::li || method == binimg::ThresholdMethod::mean) {
    return py::float_(t);
  }
  return py::int_(static_cast<long long>(t));
}

py::array_t<double> local(const py::handle& image, const binimg::Threshold& threshold) {
  const binimg::GreyImage grey = grey_of(image);
  py::array_t<double> out(
      {static_cast<py::ssize_t>(grey.height), static_cast<py::ssize_t>(grey.width)});
  double* const cells = out.mutable_data();
  {
    py::gil_scoped_release release;
    binimg::threshold_image(grey, threshold, std::span<double>(cells, grey.grey.size()));
  }
  return out;
}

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
    const ThresholdMethod method = g.method;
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
        t.r = r;
        return local(image, t);
      },
      py::arg("image"), py::arg("window_size") = 15, py::arg("k") = 0.2, py::arg("r") = py::none(),
      kSauvolaDoc);
  m.def(
      "threshold_niblack",
      [](const ArrayArg& image, int window_size, double k) {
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
        t.method = method_named(method);
        t.window = window_size;
        t.k = k;
        t.r = r;
        t.offset = offset;
        t.invert = invert;
        const binimg::GreyImage grey = grey_of(image);
        binimg::Image binary;
        {
          py::gil_scoped_release release;
          binary = binimg::binarize(grey, t);
        }
        return to_array(std::move(binary), false);
      },
      py::arg("image"), py::arg("method") = "otsu", py::kw_only(), py::arg("window_size") = 15,
      py::arg("k") = 0.2, py::arg("r") = py::none(), py::arg("offset") = 0.0,
      py::arg("invert") = false, kBinarizeDoc);
}

}  // namespace binimg_python
