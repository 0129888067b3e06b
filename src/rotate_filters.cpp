// The two clean-up filters, a vector of pixels at a time: 16 with the baseline vector
// instructions, 32 with AVX2 and 64 with AVX-512 where the processor has them (chosen at run
// time, src/simd.h). Rows are copied into a ring of three padded buffers, so a row's neighbours
// are read without edge tests (the padding is 0, as outside the image) and the filters can work
// in place: the source row below is copied before the target row above it is written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "binimg/rotate.h"
#include "rotate_internal.h"
#include "simd.h"

namespace binimg {

namespace {

// The rules once, for vectors of N pixels. Every piece is inlined into the row functions below,
// each compiled for the instructions its width needs, so no vector crosses a call: the compilers'
// warnings about passing wide vectors without those instructions (given where the templates are
// instantiated, at the end of this file) do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

template <int N>
struct VectorOf;
template <>
struct VectorOf<16> {
  typedef std::uint8_t type __attribute__((vector_size(16)));
};
template <>
struct VectorOf<32> {
  typedef std::uint8_t type __attribute__((vector_size(32)));
};
template <>
struct VectorOf<64> {
  typedef std::uint8_t type __attribute__((vector_size(64)));
};

template <int N>
struct Lanes {
  using Bytes = typename VectorOf<N>::type;
  static_assert(N <= kLanes, "the padding holds a vector");

  [[gnu::always_inline]] static Bytes load(const std::uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // All ones where a == b.
  [[gnu::always_inline]] static Bytes equal(Bytes a, Bytes b) {
    return reinterpret_cast<Bytes>(a == b);
  }

  [[gnu::always_inline]] static Bytes is_white(const std::uint8_t* p) {
    const Bytes white = Bytes{} - 1;
    return equal(load(p), white);
  }

  // A 255 whose eight neighbours are all 0 becomes 0.
  [[gnu::always_inline]] static void isolated_removed(const std::uint8_t* above,
                                                      const std::uint8_t* row,
                                                      const std::uint8_t* below,
                                                      std::uint8_t* out) {
    const Bytes zero = {};
    const Bytes white = zero - 1;
    const Bytes centre = load(row);
    const Bytes neighbours = load(above - 1) | load(above) | load(above + 1) | load(row - 1) |
                             load(row + 1) | load(below - 1) | load(below) | load(below + 1);
    const Bytes lone = equal(centre, white) & equal(neighbours, zero);
    const Bytes kept = centre & ~lone;
    std::memcpy(out, &kept, sizeof kept);
  }

  // A 0 with more than three 255 neighbours becomes 255.
  [[gnu::always_inline]] static void holes_filled(const std::uint8_t* above,
                                                  const std::uint8_t* row,
                                                  const std::uint8_t* below, std::uint8_t* out) {
    const Bytes zero = {};
    // Each white neighbour is all ones, so subtracting it counts one.
    const Bytes count = zero - is_white(above - 1) - is_white(above) - is_white(above + 1) -
                        is_white(row - 1) - is_white(row + 1) - is_white(below - 1) -
                        is_white(below) - is_white(below + 1);
    const Bytes three = zero + 3;
    const Bytes centre = load(row);
    const Bytes filled = centre | (equal(centre, zero) & reinterpret_cast<Bytes>(count > three));
    std::memcpy(out, &filled, sizeof filled);
  }

  // A filter over the first `width` pixels of a row (rounded up to whole vectors, which the
  // padding holds).
  [[gnu::always_inline]] static void remove_row(const std::uint8_t* above, const std::uint8_t* row,
                                                const std::uint8_t* below, std::uint8_t* out,
                                                int width) {
    for (int x = 0; x < width; x += N) {
      isolated_removed(above + x, row + x, below + x, out + x);
    }
  }
  [[gnu::always_inline]] static void fill_row(const std::uint8_t* above, const std::uint8_t* row,
                                              const std::uint8_t* below, std::uint8_t* out,
                                              int width) {
    for (int x = 0; x < width; x += N) {
      holes_filled(above + x, row + x, below + x, out + x);
    }
  }
};

using RowFilter = CleanUp::RowFilter;

void remove_row_16(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                   std::uint8_t* out, int width) {
  Lanes<16>::remove_row(above, row, below, out, width);
}
void fill_row_16(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                 std::uint8_t* out, int width) {
  Lanes<16>::fill_row(above, row, below, out, width);
}

#ifdef BINIMG_SIMD_X86
__attribute__((target("avx2"))) void remove_row_32(const std::uint8_t* above,
                                                   const std::uint8_t* row,
                                                   const std::uint8_t* below, std::uint8_t* out,
                                                   int width) {
  Lanes<32>::remove_row(above, row, below, out, width);
}
__attribute__((target("avx2"))) void fill_row_32(const std::uint8_t* above, const std::uint8_t* row,
                                                 const std::uint8_t* below, std::uint8_t* out,
                                                 int width) {
  Lanes<32>::fill_row(above, row, below, out, width);
}
BINIMG_TARGET_AVX512 void remove_row_64(const std::uint8_t* above, const std::uint8_t* row,
                                        const std::uint8_t* below, std::uint8_t* out, int width) {
  Lanes<64>::remove_row(above, row, below, out, width);
}
BINIMG_TARGET_AVX512 void fill_row_64(const std::uint8_t* above, const std::uint8_t* row,
                                      const std::uint8_t* below, std::uint8_t* out, int width) {
  Lanes<64>::fill_row(above, row, below, out, width);
}
#endif

// The widest row filters this processor runs.
struct RowFilters {
  RowFilter remove = remove_row_16;
  RowFilter fill = fill_row_16;
};

RowFilters widest_row_filters() {
#ifdef BINIMG_SIMD_X86
  if (simd::has_avx512()) {
    return {remove_row_64, fill_row_64};
  }
  if (simd::has_avx2()) {
    return {remove_row_32, fill_row_32};
  }
#endif
  return {};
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
void filter_rows(ConstImageView source, ImageView target, RowFilter filter) {
  const int width = source.width();
  RowRing ring(width);
  std::vector<std::uint8_t> out(padded_width(width));
  load_row(source, 0, ring.turn());
  for (int y = 0; y < source.height(); ++y) {
    load_row(source, y + 1, ring.turn());
    filter(ring.above(), ring.row(), ring.below(), out.data(), width);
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
    : remove_row_(widest_row_filters().remove),
      fill_row_(widest_row_filters().fill),
      image_(image),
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
  remove_row_(raw_.above(), raw_.row(), raw_.below(), into, image_.width());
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
    fill_row_(lone_removed_.above(), lone_removed_.row(), lone_removed_.below(), out_.data(),
              image_.width());
    std::memcpy(image_.row(y), out_.data(), static_cast<std::size_t>(image_.width()));
  }
}

void clean_up(ImageView image) {
  CleanUp(image).rows_ready(image.height());
}

void remove_isolated_pixels_in_place(ImageView image) {
  if (!image.empty()) {
    filter_rows(image, image, widest_row_filters().remove);
  }
}

void fill_holes_into(ConstImageView source, ImageView target) {
  require_same_size("fill_holes", source, target);
  require_apart("fill_holes", source, target);
  if (!source.empty()) {
    filter_rows(source, target, widest_row_filters().fill);
  }
}

void fill_holes_in_place(ImageView image) {
  if (!image.empty()) {
    filter_rows(image, image, widest_row_filters().fill);
  }
}

}  // namespace binimg
