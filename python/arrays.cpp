/*
 * Turns numpy arrays into image views and library images back into arrays. The InputImage
 * constructor checks the array, then either borrows its rows or gathers them into an owned copy,
 * and remembers the dtype and foreground value so that like_input can give a result the same form.
 * Results go out through to_array, which copies a view but hands an image's own pixels to the new
 * array. Library passes over whole pictures run with the interpreter's lock released, so no Python
 * object may be touched inside those blocks.
 */
#include "arrays.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "binimg/pixel_values.h"

namespace binimg_python {

namespace {

[[noreturn]] void refuse_type(const char* name, const py::array& array, const char* wanted) {
  throw py::type_error(std::string(name) + " must be a 2-D array of " + wanted + ", not " +
                       py::str(array.dtype()).cast<std::string>());
}

}  // namespace

InputImage::InputImage(const py::handle& object, const char* name, Accept accept,
                       binimg::Threads threads) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(std::string(name) + " must be a numpy array, not " +
                         py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
  }
  // This reference keeps the array's memory alive for as long as view_ may point into it.
  keep_ = py::reinterpret_borrow<py::array>(object);
  const char kind = keep_.dtype().kind();
  is_bool_ = kind == 'b';
  const bool is_uint8 = kind == 'u' && keep_.itemsize() == 1;
  if (accept == any_uint8 && !is_uint8) {
    refuse_type(name, keep_, "uint8");
  }
  if (!is_bool_ && !is_uint8) {
    refuse_type(name, keep_, "bool or uint8");
  }
  if (keep_.ndim() != 2) {
    throw py::value_error(std::string(name) + " must have 2 dimensions, not " +
                          std::to_string(keep_.ndim()));
  }
  const py::ssize_t height = keep_.shape(0);
  const py::ssize_t width = keep_.shape(1);
  if (height == 0 || width == 0) {
    throw py::value_error(std::string(name) + " is empty (" + std::to_string(height) + " x " +
                          std::to_string(width) + ")");
  }
  // Image sizes are int, so this must come before the two casts below.
  if (height > INT_MAX || width > INT_MAX) {
    throw py::value_error(std::string(name) + " is too large");
  }
  const int h = static_cast<int>(height);
  const int w = static_cast<int>(width);
  const auto* const base = static_cast<const std::uint8_t*>(keep_.data());
  const py::ssize_t row_step = keep_.strides(0);
  const py::ssize_t column_step = keep_.strides(1);
  // numpy strides count bytes and each item here is one byte, so the sum is a plain offset. It
  // also holds for negative strides, as in a reversed array.
  const auto pixel = [&](int x, int y) { return base[y * row_step + x * column_step]; };
  // Rows whose pixels lie side by side, in rising order: a view the library takes as it is.
  std::optional<binimg::ConstImageView> rows;
  // A 4 x 6 array in C order has steps 6 and 1 and passes; its transpose, 6 x 4 with steps 1 and
  // 6, does not. The stride of an axis of length 1 is never stepped along and may hold anything,
  // so it is not tested, and a single row gets w as its step.
  if ((column_step == 1 || w == 1) && (row_step >= w || h == 1)) {
    rows.emplace(base, w, h, h == 1 ? w : row_step);
  }
  // foreground_ keeps its default here, since the values have not been looked at. A bool array, or
  // one with scattered rows, goes on below and is treated as binary.
  if (accept == unscanned && is_uint8 && rows) {
    view_ = *rows;
    as_is_ = true;
    return;
  }
  accept = accept == unscanned ? binary : accept;
  // The non-zero values of a uint8 picture: none, one, or several (a grey picture or labels).
  // On a large picture this scan and the copy below are whole passes over it, so they run on the
  // call's threads, without the interpreter's lock.
  bool several = false;
  if (is_uint8 && accept == binary && rows) {
    py::gil_scoped_release release;
    const binimg::NonzeroValues values = binimg::nonzero_values(*rows, threads);
    several = values.several;
    // Values 0 and 1 give foreground 1; values 0, 3 and 7, or zeros alone, give 255.
    foreground_ = several || values.value == 0 ? binimg::kForeground : values.value;
  } else if (is_uint8 && accept == binary) {
    std::uint8_t seen = 0;
    // The break below leaves only the inner loop, so the outer condition has to test several as
    // well.
    for (int y = 0; y < h && !several; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t v = pixel(x, y);
        if (v != 0 && seen != 0 && v != seen) {
          several = true;
          break;
        }
        seen = v != 0 ? v : seen;
      }
    }
    foreground_ = several || seen == 0 ? binimg::kForeground : seen;
  }
  const bool suite_form = is_uint8 && (accept == any_uint8 || foreground_ == binimg::kForeground);
  // The test of several is needed besides suite_form: a picture of 3s and 7s also has foreground_
  // 255 but still has to be copied.
  if (suite_form && !several && rows) {
    view_ = *rows;
    return;
  }
  // Masks become 0/255 (numpy's bools are bytes of 0 and 1, taken as a mask), and other layouts
  // (Fortran order, reversed or sparse columns) are gathered into rows once.
  const bool mask = accept == binary;
  if (rows && mask) {
    copy_mask(*rows, threads);
    return;
  }
  copy_.emplace(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* const out = copy_->row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = pixel(x, y);
      // A plane of votes in another layout is copied value for value; only masks are turned into
      // 0/255.
      out[x] = !mask ? v : v != 0 ? binimg::kForeground : binimg::kBackground;
    }
  }
  view_ = copy_->view();
}

void InputImage::copy_mask(binimg::ConstImageView rows, binimg::Threads threads) {
  py::gil_scoped_release release;
  binimg::Image copy(rows.width(), rows.height());
  // Pixels equal to 0 become background and all others foreground.
  binimg::select_into(rows, copy, 0, binimg::kBackground, binimg::kForeground, threads);
  copy_.emplace(std::move(copy));
  // Taken from copy_ after the move, so the view refers to the image this object owns.
  view_ = copy_->view();
}

void InputImage::take_as_mask(binimg::Threads threads) {
  if (as_is_) {
    copy_mask(view_, threads);
    // With the flag cleared, a second call does nothing.
    as_is_ = false;
  }
}

py::array InputImage::like_input(binimg::Image&& result, binimg::Threads threads) const {
  // For an input of 0s and 1s, the result's 255s become 1 in place. A bool input is left out
  // because to_array makes its own 0/1 change.
  if (!is_bool_ && foreground_ != binimg::kForeground && !result.empty()) {
    py::gil_scoped_release release;
    binimg::select_into(result, result, binimg::kForeground, foreground_, binimg::kBackground,
                        threads);
  }
  return to_array(std::move(result), is_bool_, threads);
}

py::array to_array(binimg::ConstImageView image, bool as_bool) {
  const auto height = static_cast<py::ssize_t>(image.height());
  const auto width = static_cast<py::ssize_t>(image.width());
  if (as_bool) {
    py::array_t<bool> out({height, width});
    bool* const data = out.mutable_data();
    for (int y = 0; y < image.height(); ++y) {
      const std::uint8_t* const in = image.row(y);
      bool* const row = data + y * width;
      for (int x = 0; x < image.width(); ++x) {
        // Only exactly 255 becomes True, so the image must already be binary.
        row[x] = in[x] == binimg::kForeground;
      }
    }
    return out;
  }
  py::array_t<std::uint8_t> out({height, width});
  std::uint8_t* const data = out.mutable_data();
  for (int y = 0; y < image.height(); ++y) {
    // Copied row by row, because a view's rows may lie further apart than its width.
    std::memcpy(data + y * width, image.row(y), static_cast<std::size_t>(width));
  }
  return out;
}

py::array to_array(binimg::Image&& image, bool as_bool, binimg::Threads threads) {
  if (image.empty()) {
    // The const view selects the copying overload, so an empty image yields an array of its shape
    // with no buffer to take over.
    return to_array(static_cast<const binimg::Image&>(image).view(), as_bool);
  }
  // Pointer and sizes are read before the image is moved into adopt(). This relies on the move
  // leaving the pixels at the same address, and on rows lying exactly width apart, as the array is
  // built without strides.
  std::uint8_t* const pixels = image.data();
  const auto height = static_cast<py::ssize_t>(image.height());
  const auto width = static_cast<py::ssize_t>(image.width());
  if (as_bool) {
    // numpy's bools are bytes of 0 and 1: the pixels become those in place and the array takes
    // them over, as a uint8 result does.
    {
      py::gil_scoped_release release;
      binimg::select_into(image, image, binimg::kForeground, 1, 0, threads);
    }
    return adopt(std::move(image), reinterpret_cast<bool*>(pixels), height, width);
  }
  return adopt(std::move(image), pixels, height, width);
}

}  // namespace binimg_python
