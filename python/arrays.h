// numpy arrays to and from the library's images.
//
// An input image is a 2-D array of bool (True is foreground) or uint8, whose foreground is every
// non-zero pixel (as numpy's truth, scikit-image and OpenCV take a mask). A result keeps the
// input's dtype and its foreground value: bool gives bool, a 0/1 mask 0/1, a 0/255 image 0/255;
// a uint8 array holding several non-zero values is taken as the mask of its non-zero pixels and
// gives 0/255, the suite's own form. A 0/255 uint8 array whose rows are contiguous in memory (C
// order, or any view that keeps each row's pixels side by side) is used in place; every other
// array is copied once into a 0/255 image. Refusals: TypeError for another dtype, ValueError for
// another number of dimensions or an empty array.
//
// A plane of votes (Accept::any_uint8) is uint8 only and taken value for value.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg_python {

namespace py = pybind11;

// The pixels of an input array, borrowed or copied. Keeps what it borrows alive.
class InputImage {
 public:
  // binary takes bool or uint8; any_uint8 takes uint8 only (a plane of votes, not a picture);
  // unscanned takes what binary takes, but a uint8 array whose rows lie side by side is used as it
  // is, its values not looked at (as_is() tells): for a caller that learns them in its own pass
  // and, where they are not 0 and 255 only, takes the array again as binary.
  enum Accept { binary, any_uint8, unscanned };
  // The scan of a uint8 picture's values and the copy of a mask into 0/255 use `threads`.
  InputImage(const py::handle& array, const char* name, Accept accept = binary,
             binimg::Threads threads = {});
  binimg::ConstImageView view() const noexcept { return view_; }
  bool is_bool() const noexcept { return is_bool_; }
  // Whether the view is the array's own rows, their values unchecked (Accept::unscanned).
  bool as_is() const noexcept { return as_is_; }
  // For an as_is() input found to hold values other than 0 and 255: its non-zero pixels become
  // the view's 0/255 copy, as binary takes such an array, with no scan of the values first (so
  // foreground() stays 255, whatever the values were). Nothing otherwise.
  void take_as_mask(binimg::Threads threads = {});
  // What a result's foreground becomes: True for bool, the input's foreground value for uint8.
  std::uint8_t foreground() const noexcept { return foreground_; }

  // A binary result (0/255) as an array of the input's kind: bool, or uint8 0/foreground(); the
  // array takes over the result's pixels, turned in place on `threads` where they must change.
  py::array like_input(binimg::Image&& result, binimg::Threads threads = {}) const;

 private:
  // The view becomes a copy of `rows` with every non-zero pixel 255, on `threads`.
  void copy_mask(binimg::ConstImageView rows, binimg::Threads threads);

  py::array keep_;
  std::optional<binimg::Image> copy_;
  binimg::ConstImageView view_;
  bool is_bool_ = false;
  bool as_is_ = false;
  std::uint8_t foreground_ = binimg::kForeground;
};

// A new array of the image's shape: bool (foreground True) when as_bool, else uint8 0/255.
py::array to_array(binimg::ConstImageView image, bool as_bool);
// The same from an image the array takes over (no copy; the array frees the pixels), a bool one
// turned into 0/1 in place first, on `threads`.
py::array to_array(binimg::Image&& image, bool as_bool, binimg::Threads threads = {});

// An array over a buffer that the array owns from now on: `owner` is moved to the heap and
// freed with the array.
template <typename T, typename Owner>
py::array_t<T> adopt(Owner&& owner, T* data, py::ssize_t height, py::ssize_t width) {
  auto* const held = new Owner(std::move(owner));
  const py::capsule free_it(held, [](void* p) { delete static_cast<Owner*>(p); });
  return py::array_t<T>({height, width}, data, free_it);
}

}  // namespace binimg_python
