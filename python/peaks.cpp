/*
 * Turns a Python array of peaks into the library's peak vector, checking type, then shape, then
 * the range of each index, so that a refusal can name the argument and the row.
 */
#include "peaks.h"

#include <climits>
#include <cstdint>
#include <string>

namespace binimg_python {

std::vector<binimg::Peak> peaks_of(const py::handle& object, const char* name) {
  // ensure() gives an empty handle instead of throwing when the object cannot become an array.
  const auto array = py::array::ensure(object);
  if (!array) {
    throw py::type_error(std::string(name) + " must be an array of integers");
  }
  const char kind = array.dtype().kind();
  // Floats and bools have other kinds and are refused, not rounded.
  if (kind != 'i' && kind != 'u') {
    throw py::type_error(std::string(name) + " must hold integers, not " +
                         py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2 || (array.shape(1) != 2 && array.shape(1) != 3)) {
    throw py::value_error(std::string(name) + " must have the shape (K, 2) or (K, 3), not " +
                          py::str(object.attr("shape")).cast<std::string>());
  }
  const auto cells = py::array_t<std::int64_t, py::array::forcecast>::ensure(array);
  const auto view = cells.unchecked<2>();
  std::vector<binimg::Peak> peaks;
  for (py::ssize_t k = 0; k < view.shape(0); ++k) {
    const std::int64_t r = view(k, 0);
    const std::int64_t t = view(k, 1);
    // Tested in 64 bits, before the casts to int below could change the value.
    if (r < INT32_MIN || r > INT32_MAX || t < INT32_MIN || t > INT32_MAX) {
      throw py::value_error(std::string(name) + " row " + std::to_string(k) +
                            " is beyond the range of a plane index");
    }
    peaks.push_back({static_cast<int>(r), static_cast<int>(t), 0});
  }
  return peaks;
}

}  // namespace binimg_python
