// The two clean-up filters, sixteen pixels at a time with the baseline vector instructions. Rows
// are copied into a ring of three padded buffers, so a row's neighbours are read without edge
// tests (the padding is 0, as outside the image) and the filters can work in place: the source
// row below is copied before the target row above it is written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "binimg/rotate.h"
#include "rotate_internal.h"

namespace binimg {

namespace {

using Bytes = std::uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(Bytes) == kLanes);

Bytes load(const std::uint8_t* p) {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(std::uint8_t* p, Bytes v) {
  std::memcpy(p, &v, sizeof v);
}

// All ones where a == b.
Bytes equal(Bytes a, Bytes b) {
  return reinterpret_cast<Bytes>(a == b);
}

// A 255 whose eight neighbours are all 0 becomes 0.
Bytes isolated_removed(const std::uint8_t* above, const std::uint8_t* row,
                       const std::uint8_t* below) {
  const Bytes zero = {};
  const Bytes white = zero - 1;
  const Bytes centre = load(row);
  const Bytes neighbours = load(above - 1) | load(above) | load(above + 1) | load(row - 1) |
                           load(row + 1) | load(below - 1) | load(below) | load(below + 1);
  const Bytes lone = equal(centre, white) & equal(neighbours, zero);
  return centre & ~lone;
}

// A 0 with more than three 255 neighbours becomes 255.
Bytes holes_filled(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below) {
  const Bytes zero = {};
  const Bytes white = zero - 1;
  const auto is_white = [&](const std::uint8_t* p) { return equal(load(p), white); };
  // Each white neighbour is all ones, so subtracting it counts one.
  const Bytes count = zero - is_white(above - 1) - is_white(above) - is_white(above + 1) -
                      is_white(row - 1) - is_white(row + 1) - is_white(below - 1) -
                      is_white(below) - is_white(below + 1);
  const Bytes three = zero + 3;
  const Bytes centre = load(row);
  return centre | (equal(centre, zero) & reinterpret_cast<Bytes>(count > three));
}

// Copies row y of source into a padded buffer, or zeros for a row outside the image.
void load_row(ConstImageView source, int y, std::uint8_t* into) {
  if (source.width() <= 0) {
    return;
  }
  const auto width = static_cast<std::size_t>(source.width());
  if (y < source.height()) {
    std::memcpy(into, source.row(y), width);
  } else {
    std::memset(into, 0, width);
  }
}

// One filter over every row of source into target (which may be source itself).
template <typename Filter>
void filter_rows(ConstImageView source, ImageView target, Filter filter) {
  const int width = source.width();
  RowRing ring(width);
  std::vector<std::uint8_t> out(padded_width(width));
  load_row(source, 0, ring.turn());
  for (int y = 0; y < source.height(); ++y) {
    load_row(source, y + 1, ring.turn());
    for (int x = 0; x < width; x += kLanes) {
      store(out.data() + x, filter(ring.above() + x, ring.row() + x, ring.below() + x));
    }
    std::memcpy(target.row(y), out.data(), static_cast<std::size_t>(width));
  }
}

}  // namespace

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

std::size_t padded_width(int width) {
  constexpr auto lanes = static_cast<std::size_t>(kLanes);
  return (static_cast<std::size_t>(width) + lanes - 1) / lanes * lanes + 2 * lanes;
}

RowRing::RowRing(int width) : stride_(padded_width(width)), buffer_(3 * stride_, 0) {
  for (std::size_t i = 0; i < 3; ++i) {
    rows_[i] = buffer_.data() + i * stride_ + kLanes;
  }
}

void RowRing::clear() noexcept {
  std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
}

std::uint8_t* RowRing::turn() {
  std::uint8_t* const oldest = rows_[0];
  rows_[0] = rows_[1];
  rows_[1] = rows_[2];
  rows_[2] = oldest;
  return oldest;
}

// The hole filling of row y reads the isolated-pixel removal of rows y - 1 to y + 1, and that
// of row y + 1 reads the image's rows y to y + 2: two rings, the first one row ahead.
CleanUp::CleanUp(ImageView image)
    : image_(image),
      raw_(image.width()),
      lone_removed_(image.width()),
      out_(padded_width(image.width())) {}

void CleanUp::restart(ImageView image) noexcept {
  image_ = image;
  raw_.clear();
  lone_removed_.clear();
  started_ = false;
  done_ = 0;
}

void CleanUp::remove_into(std::uint8_t* into) const {
  for (int x = 0; x < image_.width(); x += kLanes) {
    store(into + x, isolated_removed(raw_.above() + x, raw_.row() + x, raw_.below() + x));
  }
}

void CleanUp::rows_ready(int ready) {
  const int height = image_.height();
  if (image_.empty()) {
    return;
  }
  const bool all = ready >= height;
  if (!started_) {
    if (!all && ready < 2) {
      return;
    }
    load_row(image_, 0, raw_.turn());
    load_row(image_, 1, raw_.turn());
    remove_into(lone_removed_.turn());
    started_ = true;
  }
  for (; done_ < height && (all || done_ + 2 < ready); ++done_) {
    const int y = done_;
    load_row(image_, y + 2, raw_.turn());
    remove_into(lone_removed_.turn());
    for (int x = 0; x < image_.width(); x += kLanes) {
      store(out_.data() + x, holes_filled(lone_removed_.above() + x, lone_removed_.row() + x,
                                          lone_removed_.below() + x));
    }
    std::memcpy(image_.row(y), out_.data(), static_cast<std::size_t>(image_.width()));
  }
}

void clean_up(ImageView image) {
  CleanUp(image).rows_ready(image.height());
}

void remove_isolated_pixels_in_place(ImageView image) {
  if (!image.empty()) {
    filter_rows(image, image, [](auto... rows) { return isolated_removed(rows...); });
  }
}

void fill_holes_into(ConstImageView source, ImageView target) {
  require_same_size("fill_holes", source, target);
  require_apart("fill_holes", source, target);
  if (!source.empty()) {
    filter_rows(source, target, [](auto... rows) { return holes_filled(rows...); });
  }
}

void fill_holes_in_place(ImageView image) {
  if (!image.empty()) {
    filter_rows(image, image, [](auto... rows) { return holes_filled(rows...); });
  }
}

}  // namespace binimg
