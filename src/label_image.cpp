/*
 * Checks the sizes behind label cells before they are used, and owns the 32-bit cells of a label
 * image. A view only keeps the caller's pointer, while an image takes a zeroed block of its own,
 * which its deleter hands back. A clone goes through the same sizing constructor and then copies
 * the cells over.
 */
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "binimg/label.h"
#include "large_block.h"

namespace binimg {

namespace {

std::string size_text(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

ConstLabelView::ConstLabelView(const std::int32_t* data, int width, int height,
                               std::ptrdiff_t stride)
    : data_(data), width_(width), height_(height), stride_(stride) {
  constexpr auto cell = static_cast<std::ptrdiff_t>(sizeof(std::int32_t));
  // The stride counts labels, so it is bounded before the multiplication by the cell size below,
  // which could otherwise overflow a signed type.
  if (stride > std::numeric_limits<std::ptrdiff_t>::max() / cell) {
    throw Error("label view of " + size_text(width, height) + " is too large");
  }
  // The byte size with its checks: negative sizes, a short stride, an overflow.
  if (checked_image_bytes(static_cast<std::ptrdiff_t>(width) * cell, height, stride * cell) != 0 &&
      data == nullptr) {
    throw Error("label view of " + size_text(width, height) + " has no labels");
  }
}

void LabelImage::Free::operator()(std::int32_t* p) const noexcept {
  std::free(p);
}

LabelImage::LabelImage(int width, int height) {
  if (width <= 0 || height <= 0) {
    throw Error("label image size " + size_text(width, height) + " is not valid");
  }
  constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  std::size_t cells = 0;
  try {
    cells = checked_image_bytes(width, height, width);
  } catch (const Error&) {
    // An Error from the size check becomes the limit itself, which is above limit / 4, so the test
    // below throws with a message that names a label image.
    cells = limit;
  }
  if (cells > limit / sizeof(std::int32_t)) {
    throw Error("label image size " + size_text(width, height) + " is too large");
  }
  // Fresh zero pages for large blocks: the first pass writes only where the foreground lies, so
  // the zeros cost nothing beyond the page faults.
  auto* const cells_block =
      static_cast<std::int32_t*>(detail::zeroed_block(cells, sizeof(std::int32_t)));
  if (cells_block == nullptr) {
    throw std::bad_alloc();
  }
  cells_.reset(cells_block);
  width_ = width;
  height_ = height;
}

LabelImage LabelImage::clone() const {
  if (empty()) {
    return LabelImage();
  }
  LabelImage copy(width_, height_);
  // The constructor sizes the block with a stride equal to the width, so the rows lie without gaps
  // and one copy takes them all.
  std::memcpy(
      copy.data(), data(),
      static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * sizeof(std::int32_t));
  return copy;
}

}  // namespace binimg
