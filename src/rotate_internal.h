// Pieces that the rotation and its filters share inside the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binimg/image.h"

namespace binimg {

// The filters work on rows copied into padded buffers: a vector of zeros on either side of a row
// rounded up to whole vectors, so that neighbours are read without edge tests. kLanes is the
// widest vector, AVX-512's 64 bytes.
inline constexpr int kLanes = 64;
std::size_t padded_width(int width);

// Three padded row buffers taken in turn: above, row, below (all zero at first).
class RowRing {
 public:
  explicit RowRing(int width);
  // The oldest buffer becomes the newest ("below"); its old contents are the caller's to replace.
  std::uint8_t* turn();
  // All zero again, as at first.
  void clear() noexcept;
  const std::uint8_t* above() const { return rows_[0]; }
  const std::uint8_t* row() const { return rows_[1]; }
  const std::uint8_t* below() const { return rows_[2]; }

 private:
  std::size_t stride_;
  std::vector<std::uint8_t> buffer_;
  std::uint8_t* rows_[3] = {};
};

// remove_isolated_pixels_in_place and then fill_holes_in_place, in one pass over the rows, which
// may follow the rows as they are filled: rows_ready(n) says that rows 0 to n - 1 hold their final
// values before the clean-up, and cleans every row that depends on those alone (all of them
// once n reaches the height). The rows just written are still in the cache.
class CleanUp {
 public:
  // A filter over one padded row: above, row and below in, the row's result out, `width` pixels.
  using RowFilter = void (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                             std::uint8_t*, int);

  explicit CleanUp(ImageView image);
  // Starts again on another image of the same width, with the buffers already had.
  void restart(ImageView image) noexcept;
  void rows_ready(int ready);

 private:
  void remove_into(std::uint8_t* into) const;

  RowFilter remove_row_, fill_row_;
  ImageView image_;
  RowRing raw_, lone_removed_;
  std::vector<std::uint8_t> out_;
  bool started_ = false;
  int done_ = 0;
};

void clean_up(ImageView image);

// The forward mapping into a target of the source's size, with a finite cosine and sine: every
// target pixel is written, 0 where no source pixel arrives. map_forward takes the fastest way this
// processor and this image allow; map_forward_plain is the one-pixel-at-a-time way that serves any
// image, kept apart so that tests can hold the two against each other.
// With a cleaner, tells it of the rows as they are done.
void map_forward(ConstImageView source, double cos_t, double sin_t, ImageView target,
                 CleanUp* cleaner = nullptr);
void map_forward_plain(ConstImageView source, double cos_t, double sin_t, ImageView target);

// Refusals shared by the functions that write into a caller's target.
void require_same_size(const char* what, ConstImageView source, ConstImageView target);
void require_apart(const char* what, ConstImageView source, ConstImageView target);

}  // namespace binimg
