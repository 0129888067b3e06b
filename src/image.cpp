/*
 * Checks image geometry and owns the memory of images with one byte a pixel. checked_image_bytes
 * is the shared size check: the view constructors and the Image constructor call it before they
 * accept a pointer or allocate. Views borrow their pixels and may have a stride wider than a row,
 * while an Image owns its block and keeps its rows back to back. clone goes through view and
 * copy_of, so a copy comes out tightly packed whatever the stride of its source.
 */
#include "binimg/image.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "large_block.h"

namespace binimg {

namespace {

std::string size_text(std::ptrdiff_t width, std::ptrdiff_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// Returns the distance from the first pixel to just past the last, not height * stride: width 10,
// height 3 and stride 16 give 2 * 16 + 10 = 42. A zero width or height gives 0; a negative one, or
// a stride below the width, throws.
std::size_t checked_image_bytes(std::ptrdiff_t width, std::ptrdiff_t height,
                                std::ptrdiff_t stride) {
  if (width < 0 || height < 0 || stride < width) {
    throw Error("image size " + size_text(width, height) + " is not valid");
  }
  if (width == 0 || height == 0) {
    return 0;
  }
  // The last row needs only `width` bytes, so a view of a tight buffer ends at its last pixel.
  constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  const auto rows_before_last = static_cast<std::size_t>(height - 1);
  const auto step = static_cast<std::size_t>(stride);
  // Dividing keeps the test itself from overflowing. Past it, the sum returned below is at most
  // PTRDIFF_MAX.
  if (step != 0 && rows_before_last > (limit - static_cast<std::size_t>(width)) / step) {
    throw Error("image size " + size_text(width, height) + " is too large");
  }
  return rows_before_last * step + static_cast<std::size_t>(width);
}

ConstImageView::ConstImageView(const std::uint8_t* data, int width, int height,
                               std::ptrdiff_t stride)
    : data_(data), width_(width), height_(height), stride_(stride) {
  // A null pointer is accepted only for a view that covers no bytes.
  if (checked_image_bytes(width, height, stride) != 0 && data == nullptr) {
    throw Error("image view of " + size_text(width, height) + " has no pixels");
  }
}

ImageView::ImageView(std::uint8_t* data, int width, int height, std::ptrdiff_t stride)
    : data_(data), width_(width), height_(height), stride_(stride) {
  if (checked_image_bytes(width, height, stride) != 0 && data == nullptr) {
    throw Error("image view of " + size_text(width, height) + " has no pixels");
  }
}

void Image::Free::operator()(std::uint8_t* p) const noexcept {
  std::free(p);
}

Image::Image(int width, int height) {
  // Stricter than checked_image_bytes, which lets zero through: an empty Image comes from the
  // default constructor, as in copy_of.
  if (width <= 0 || height <= 0) {
    throw Error("image size " + size_text(width, height) + " is not valid");
  }
  const std::size_t bytes = checked_image_bytes(width, height, width);
  // Fresh zero pages for large blocks, so untouched rows are never faulted in.
  auto* const pixels = static_cast<std::uint8_t*>(detail::zeroed_block(bytes, 1));
  if (pixels == nullptr) {
    throw std::bad_alloc();
  }
  pixels_.reset(pixels);
  width_ = width;
  height_ = height;
}

Image Image::clone() const {
  return copy_of(view());
}

Image Image::copy_of(ConstImageView source) {
  if (source.empty()) {
    return Image();
  }
  Image copy(source.width(), source.height());
  const auto row_bytes = static_cast<std::size_t>(source.width());
  for (int y = 0; y < source.height(); ++y) {
    // Copied row by row because the source may have padding between its rows, which the copy has
    // not.
    std::memcpy(copy.row(y), source.row(y), row_bytes);
  }
  return copy;
}

// The size was checked when the image was made, so the views' checks cannot throw.
// NOLINTBEGIN(bugprone-exception-escape)
ImageView Image::view() noexcept {
  return empty() ? ImageView() : ImageView(data(), width_, height_, width_);
}

ConstImageView Image::view() const noexcept {
  return empty() ? ConstImageView() : ConstImageView(data(), width_, height_, width_);
}
// NOLINTEND(bugprone-exception-escape)

}  // namespace binimg
