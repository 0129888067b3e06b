#include "arrays.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace binimg_python {

namespace {

[[noreturn]] void refuse_type(const char* name, const py::array& array, const char* wanted) {
  throw py::type_error(std::string(name) + " must be a 2-D array of " + wanted + ", not " +
                       py::str(array.dtype()).cast<std::string>());
}

// Whether [from, end) holds a value other than 0 and `seen`.
bool holds_other(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t seen) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i value = _mm_set1_epi8(static_cast<char>(seen));
  for (; end - from >= 16; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, value));
    if (_mm_movemask_epi8(allowed) != 0xffff) {
      return true;
    }
  }
#endif
  return std::any_of(from, end, [&](std::uint8_t v) { return v != 0 && v != seen; });
}

}  // namespace

InputImage::InputImage(const py::handle& object, const char* name, Accept accept) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(std::string(name) + " must be a numpy array, not " +
                         py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
  }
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
  if (height > INT_MAX || width > INT_MAX) {
    throw py::value_error(std::string(name) + " is too large");
  }
  const int h = static_cast<int>(height);
  const int w = static_cast<int>(width);
  const auto* const base = static_cast<const std::uint8_t*>(keep_.data());
  const py::ssize_t row_step = keep_.strides(0);
  const py::ssize_t column_step = keep_.strides(1);
  const auto pixel = [&](int x, int y) { return base[y * row_step + x * column_step]; };
  // The non-zero values of a uint8 picture: none, one, or several (a grey picture or labels).
  bool several = false;
  if (is_uint8 && accept == binary && column_step == 1) {
    // Rows in memory order, sixteen pixels at a time once a row's first non-zero value is known:
    // this scan is the one pass over a large image that no thread count shortens.
    std::uint8_t seen = 0;
    for (int y = 0; y < h && !several; ++y) {
      const std::uint8_t* const row = base + y * row_step;
      const std::uint8_t* const end = row + w;
      const std::uint8_t* from = row;
      if (seen == 0) {
        from = std::find_if(row, end, [](std::uint8_t v) { return v != 0; });
        seen = from != end ? *from : 0;
      }
      several = holds_other(from, end, seen);
    }
    foreground_ = several || seen == 0 ? binimg::kForeground : seen;
  } else if (is_uint8 && accept == binary) {
    std::uint8_t seen = 0;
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
  if (suite_form && !several && (column_step == 1 || w == 1) && (row_step >= w || h == 1)) {
    view_ = binimg::ConstImageView(base, w, h, h == 1 ? w : row_step);
    return;
  }
  // Masks become 0/255, and other layouts (Fortran order, reversed or sparse columns) are
  // gathered into rows once.
  const bool mask = accept == binary;
  copy_.emplace(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* const out = copy_->row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = pixel(x, y);
      out[x] = !mask ? v : v != 0 ? binimg::kForeground : binimg::kBackground;
    }
  }
  view_ = copy_->view();
}

py::array InputImage::like_input(binimg::Image&& result) const {
  if (is_bool_ || foreground_ == binimg::kForeground) {
    return to_array(std::move(result), is_bool_);
  }
  for (int y = 0; y < result.height(); ++y) {
    std::uint8_t* const row = result.row(y);
    for (int x = 0; x < result.width(); ++x) {
      row[x] = row[x] == binimg::kForeground ? foreground_ : binimg::kBackground;
    }
  }
  return to_array(std::move(result), false);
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
        row[x] = in[x] == binimg::kForeground;
      }
    }
    return out;
  }
  py::array_t<std::uint8_t> out({height, width});
  std::uint8_t* const data = out.mutable_data();
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(data + y * width, image.row(y), static_cast<std::size_t>(width));
  }
  return out;
}

py::array to_array(binimg::Image&& image, bool as_bool) {
  if (as_bool || image.empty()) {
    return to_array(static_cast<const binimg::Image&>(image).view(), as_bool);
  }
  std::uint8_t* const pixels = image.data();
  const auto height = static_cast<py::ssize_t>(image.height());
  const auto width = static_cast<py::ssize_t>(image.width());
  return adopt(std::move(image), pixels, height, width);
}

}  // namespace binimg_python
