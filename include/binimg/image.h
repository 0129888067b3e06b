// Images of the binimg library: one owning type and two non-owning views.
//
// Pixels are 8-bit; the suite's convention is background 0 and foreground 255, but an image holds
// any byte. Rows are `stride` bytes apart (stride >= width); a view wraps any caller-owned buffer,
// so a program's raster or a numpy array is used without a copy.
//
// Image(width, height):
//   - allocates width x height zero pixels (stride = width) as fresh zero pages, so pages that are
//     never written cost no memory (a large image takes 2 MiB pages where the system allows);
//   - refuses a width or height that is zero or negative, or a size whose byte count does not fit
//     in std::size_t or ptrdiff_t, with binimg::Error ("image size W x H is not valid" or
//     "image size W x H is too large");
//   - throws std::bad_alloc when the memory cannot be had.
// Image() is the empty image (0 x 0, no pixels); width(), height() and every view of it are 0.
//
// ImageView(data, width, height, stride) and ConstImageView(...): refuse, with binimg::Error, a
// negative size, a stride smaller than the width, a null data pointer on a non-empty view, and a
// size whose last byte cannot be addressed. A view never owns or frees its pixels; the caller keeps
// them alive. A view of 0 x 0 is empty and valid.
//
// Every function of the library is reentrant: it keeps no state between calls, so two threads may
// run any functions at once on different images (or read the same image at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "binimg/error.h"
#include "binimg/export.h"

namespace binimg {

inline constexpr std::uint8_t kBackground = 0;
inline constexpr std::uint8_t kForeground = 255;

// The byte count of a width x height image with rows `stride` apart; throws Error when a value is
// negative, stride < width, or the count overflows. 0 for an empty size.
BINIMG_API std::size_t checked_image_bytes(std::ptrdiff_t width, std::ptrdiff_t height,
                                           std::ptrdiff_t stride);

class BINIMG_API ConstImageView {
 public:
  ConstImageView() = default;
  ConstImageView(const std::uint8_t* data, int width, int height, std::ptrdiff_t stride);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  std::ptrdiff_t stride() const noexcept { return stride_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }
  const std::uint8_t* data() const noexcept { return data_; }
  const std::uint8_t* row(int y) const noexcept { return data_ + y * stride_; }
  const std::uint8_t* operator[](int y) const noexcept { return row(y); }
  std::uint8_t at(int x, int y) const noexcept { return row(y)[x]; }
  bool contains(int x, int y) const noexcept {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t stride_ = 0;
};

class BINIMG_API ImageView {
 public:
  ImageView() = default;
  ImageView(std::uint8_t* data, int width, int height, std::ptrdiff_t stride);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  std::ptrdiff_t stride() const noexcept { return stride_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }
  std::uint8_t* data() const noexcept { return data_; }
  std::uint8_t* row(int y) const noexcept { return data_ + y * stride_; }
  std::uint8_t* operator[](int y) const noexcept { return row(y); }
  std::uint8_t& at(int x, int y) const noexcept { return row(y)[x]; }
  bool contains(int x, int y) const noexcept {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  // Already checked, so the conversion cannot throw.
  operator ConstImageView() const { return ConstImageView(data_, width_, height_, stride_); }

 private:
  std::uint8_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t stride_ = 0;
};

// An owning image, zero at creation; movable, copied only by clone().
class BINIMG_API Image {
 public:
  Image() = default;
  Image(int width, int height);

  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A copy with the same pixels (stride = width).
  Image clone() const;
  static Image copy_of(ConstImageView source);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  std::ptrdiff_t stride() const noexcept { return width_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }
  std::uint8_t* data() noexcept { return pixels_.get(); }
  const std::uint8_t* data() const noexcept { return pixels_.get(); }
  std::uint8_t* row(int y) noexcept { return data() + static_cast<std::ptrdiff_t>(y) * width_; }
  const std::uint8_t* row(int y) const noexcept {
    return data() + static_cast<std::ptrdiff_t>(y) * width_;
  }
  std::uint8_t* operator[](int y) noexcept { return row(y); }
  const std::uint8_t* operator[](int y) const noexcept { return row(y); }

  // An image's size was checked when it was made, so the view's checks cannot throw.
  // NOLINTBEGIN(bugprone-exception-escape)
  ImageView view() noexcept;
  ConstImageView view() const noexcept;
  operator ImageView() noexcept { return view(); }
  operator ConstImageView() const noexcept { return view(); }
  // NOLINTEND(bugprone-exception-escape)

 private:
  struct Free {
    void operator()(std::uint8_t* p) const noexcept;
  };
  std::unique_ptr<std::uint8_t[], Free> pixels_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace binimg
