// The two clean-up filters. Both keep a ring of three padded row copies, so a row's neighbours are
// read without edge tests and the filters can work in place: the source row below is copied
// before the target row above it is written.
#include <cstring>
#include <vector>

#include "binimg/rotate.h"
#include "rotate_internal.h"

namespace binimg {

namespace {

// Three consecutive source rows, each with one 0 on either side; rows outside the image are 0.
class RowRing {
 public:
  RowRing(ConstImageView source) : source_(source), width_(source.width()) {
    const auto padded = static_cast<std::size_t>(width_) + 2;
    buffer_.assign(3 * padded, 0);
    for (int i = 0; i < 3; ++i) {
      rows_[i] = buffer_.data() + static_cast<std::size_t>(i) * padded + 1;
    }
    load(rows_[2], 0);
  }

  // Moves on to the rows around y; call with y = 0, 1, 2, ... in turn.
  void advance(int y) {
    std::uint8_t* const oldest = rows_[0];
    rows_[0] = rows_[1];
    rows_[1] = rows_[2];
    rows_[2] = oldest;
    load(rows_[2], y + 1);
  }

  const std::uint8_t* above() const { return rows_[0]; }
  const std::uint8_t* row() const { return rows_[1]; }
  const std::uint8_t* below() const { return rows_[2]; }

 private:
  void load(std::uint8_t* into, int y) const {
    if (y < source_.height()) {
      std::memcpy(into, source_.row(y), static_cast<std::size_t>(width_));
    } else {
      std::memset(into, 0, static_cast<std::size_t>(width_));
    }
  }

  ConstImageView source_;
  int width_;
  std::vector<std::uint8_t> buffer_;
  std::uint8_t* rows_[3] = {};
};

}  // namespace

void remove_isolated_row(const std::uint8_t* above, const std::uint8_t* row,
                         const std::uint8_t* below, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    const bool lone = row[x] == kForeground && above[x - 1] == 0 && above[x] == 0 &&
                      above[x + 1] == 0 && row[x - 1] == 0 && row[x + 1] == 0 &&
                      below[x - 1] == 0 && below[x] == 0 && below[x + 1] == 0;
    out[x] = lone ? kBackground : row[x];
  }
}

void fill_holes_row(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                    std::uint8_t* out, int width) {
  const auto white = [](std::uint8_t v) { return v == kForeground ? 1 : 0; };
  for (int x = 0; x < width; ++x) {
    const int count = white(above[x - 1]) + white(above[x]) + white(above[x + 1]) +
                      white(row[x - 1]) + white(row[x + 1]) + white(below[x - 1]) +
                      white(below[x]) + white(below[x + 1]);
    out[x] = row[x] == 0 && count > 3 ? kForeground : row[x];
  }
}

void require_same_size(const char* what, ConstImageView source, ConstImageView target) {
  if (target.width() != source.width() || target.height() != source.height()) {
    throw Error(std::string(what) + ": target is " + std::to_string(target.width()) + " x " +
                std::to_string(target.height()) + ", source " + std::to_string(source.width()) +
                " x " + std::to_string(source.height()));
  }
}

void require_apart(const char* what, ConstImageView source, ConstImageView target) {
  if (source.empty() || target.empty()) {
    return;
  }
  const auto begin = [](ConstImageView v) { return reinterpret_cast<std::uintptr_t>(v.data()); };
  const auto end = [&](ConstImageView v) {
    return begin(v) + checked_image_bytes(v.width(), v.height(), v.stride());
  };
  if (begin(source) < end(target) && begin(target) < end(source)) {
    throw Error(std::string(what) + ": target overlaps the source");
  }
}

void remove_isolated_pixels(ImageView image) {
  if (image.empty()) {
    return;
  }
  RowRing ring(image);
  for (int y = 0; y < image.height(); ++y) {
    ring.advance(y);
    remove_isolated_row(ring.above(), ring.row(), ring.below(), image.row(y), image.width());
  }
}

void fill_holes(ConstImageView source, ImageView target) {
  require_same_size("fill_holes", source, target);
  require_apart("fill_holes", source, target);
  if (source.empty()) {
    return;
  }
  RowRing ring(source);
  for (int y = 0; y < source.height(); ++y) {
    ring.advance(y);
    fill_holes_row(ring.above(), ring.row(), ring.below(), target.row(y), source.width());
  }
}

void fill_holes(ImageView image) {
  if (image.empty()) {
    return;
  }
  RowRing ring(image);
  for (int y = 0; y < image.height(); ++y) {
    ring.advance(y);
    fill_holes_row(ring.above(), ring.row(), ring.below(), image.row(y), image.width());
  }
}

}  // namespace binimg
