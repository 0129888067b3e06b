// numpy arrays to and from the library's images.
//
// An input image is a 2-D array of bool (True is foreground) or uint8 (255 is foreground, as in
// the suite). A uint8 array whose rows are contiguous in memory (C order, or any view that keeps
// each row's pixels side by side) is used in place; every other layout, and every bool array, is
// copied once into a 0/255 image. Refusals: TypeError for another dtype, ValueError for another
// number of dimensions or an empty array.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>

#include "binimg/image.h"

namespace binimg_python {

namespace py = pybind11;

// The pixels of an input array, borrowed or copied. Keeps what it borrows alive.
class InputImage {
 public:
  // binary takes bool or uint8; any_uint8 takes uint8 only (a plane of votes, not a picture).
  enum Accept { binary, any_uint8 };
  InputImage(const py::handle& array, const char* name, Accept accept = binary);
  binimg::ConstImageView view() const noexcept { return view_; }
  bool is_bool() const noexcept { return is_bool_; }

 private:
  py::array keep_;
  std::optional<binimg::Image> copy_;
  binimg::ConstImageView view_;
  bool is_bool_ = false;
};

// A new array of the image's shape: bool (foreground True) when as_bool, else uint8 0/255.
py::array to_array(binimg::ConstImageView image, bool as_bool);

}  // namespace binimg_python
