// Rotation by inverse mapping: each result pixel from the source pixel nearest to where it came
// from.
#include "rotate_inverse_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "simd.h"

namespace binimg::detail {

namespace {

struct Turn {
  double cosine;
  double sine;
};

// Reduced modulo 360 first, so that 3600 degrees is a whole number of turns; quarter turns get
// exact values, as std::cos(pi / 2) is 6e-17 and not 0, enough to move a half-way pixel.
Turn turn_of(double degrees) {
  double reduced = std::fmod(degrees, 360.0);
  if (reduced < 0) {
    reduced += 360.0;
  }
  if (reduced == 0.0) {
    return {1.0, 0.0};
  }
  if (reduced == 90.0) {
    return {0.0, 1.0};
  }
  if (reduced == 180.0) {
    return {-1.0, 0.0};
  }
  if (reduced == 270.0) {
    return {0.0, -1.0};
  }
  const double radians = reduced * (std::numbers::pi / 180.0);
  return {std::cos(radians), std::sin(radians)};
}

// The extent of the turned pixel centres along one side.
double extent(int along, int across, double a, double b) {
  return static_cast<double>(along - 1) * a + static_cast<double>(across - 1) * b;
}

// The columns x where 0 <= a + b x < limit, for both coordinates, widened by a pixel each way
// for rounding and clamped to [0, columns]: a first guess at the run of pixels inside.
std::pair<int, int> estimate_run(double ax, double bx, double limit_x, double ay, double by,
                                 double limit_y, int columns) {
  double low = 0;
  double high = columns;
  const auto clip = [&](double a, double b, double limit) {
    if (b == 0) {
      if (a < 0 || a >= limit) {
        high = low;
      }
      return;
    }
    double from = (0 - a) / b;
    double to = (limit - a) / b;
    if (from > to) {
      std::swap(from, to);
    }
    low = std::max(low, from - 1);
    high = std::min(high, to + 1);
  };
  clip(ax, bx, limit_x);
  clip(ay, by, limit_y);
  if (!(high > low)) {
    return {0, 0};
  }
  return {static_cast<int>(std::max(0.0, std::floor(low))),
          static_cast<int>(std::min<double>(columns, std::ceil(high)))};
}

// The run [first, last) of columns that `inside` holds for, starting from the guess: moved out
// while the pixel beyond it is inside, in while its own end is not. An empty run is {0, 0}.
template <typename Inside>
std::pair<int, int> inside_run(int columns, const Inside& inside, std::pair<int, int> guess) {
  auto [first, last] = guess;
  while (first < last && !inside(first)) {
    ++first;
  }
  if (first == last) {
    // The guess held nothing inside; as the run is one interval around where the guess was,
    // nothing is.
    return {0, 0};
  }
  while (first > 0 && inside(first - 1)) {
    --first;
  }
  while (last > first && !inside(last - 1)) {
    --last;
  }
  while (last < columns && inside(last)) {
    ++last;
  }
  return {first, last};
}

constexpr int kTile = 64;

#ifdef BINIMG_SIMD_X86
// The offsets in a crop, rows `stride` apart, of the source pixels of a tile's 64 columns of one
// row: (trunc(ry - along_y[k]) - crop_y) stride + trunc(rx + along_x[k]) - crop_x, the plain
// rule's doubles four at a time. Columns outside the row's run give offsets that are never read.
__attribute__((target("avx2"))) void source_offsets_avx2(const double* along_x,
                                                         const double* along_y, double rx,
                                                         double ry, int crop_x, int crop_y,
                                                         std::int32_t stride, std::int32_t* at) {
  const __m256d x_at_centre = _mm256_set1_pd(rx);
  const __m256d y_at_centre = _mm256_set1_pd(ry);
  const __m128i x_shift = _mm_set1_epi32(crop_x);
  const __m128i y_shift = _mm_set1_epi32(crop_y);
  const __m128i row_step = _mm_set1_epi32(stride);
  for (int k = 0; k < kTile; k += 4) {
    const __m256d sx = _mm256_add_pd(x_at_centre, _mm256_loadu_pd(along_x + k));
    const __m256d sy = _mm256_sub_pd(y_at_centre, _mm256_loadu_pd(along_y + k));
    const __m128i x = _mm_sub_epi32(_mm256_cvttpd_epi32(sx), x_shift);
    const __m128i y = _mm_sub_epi32(_mm256_cvttpd_epi32(sy), y_shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k),
                     _mm_add_epi32(_mm_mullo_epi32(y, row_step), x));
  }
}
#endif

}  // namespace

std::string rect_text(PixelRect r) {
  return "at (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") of " +
         std::to_string(r.width) + " x " + std::to_string(r.height);
}

InverseMap::InverseMap(int width, int height, double degrees, bool expand)
    : width_(width), height_(height) {
  if (width < 0 || height < 0) {
    throw Error("rotate_inverse: the image size " + std::to_string(width) + " x " +
                std::to_string(height) + " is not valid");
  }
  if (!std::isfinite(degrees)) {
    throw Error("rotate_inverse: the angle is not finite");
  }
  if (width == 0 || height == 0) {
    width_ = height_ = 0;
    return;
  }
  const Turn t = turn_of(degrees);
  cosine_ = t.cosine;
  sine_ = t.sine;
  out_width_ = width;
  out_height_ = height;
  cx_ = (width - 1) / 2.0;
  cy_ = (height - 1) / 2.0;
  ocx_ = cx_;
  ocy_ = cy_;
  if (expand) {
    const double c = std::fabs(t.cosine);
    const double s = std::fabs(t.sine);
    const double across = extent(width, height, c, s);
    const double down = extent(width, height, s, c);
    // The turned image's top-left corner at the result's first pixel; the sides rounded.
    ocx_ = across / 2.0;
    ocy_ = down / 2.0;
    const double w = std::floor(across + 0.5) + 1.0;
    const double h = std::floor(down + 0.5) + 1.0;
    constexpr double kLargest = std::numeric_limits<int>::max();
    if (w > kLargest || h > kLargest) {
      throw Error("rotate_inverse: the turned image would be " +
                  std::to_string(static_cast<long long>(w)) + " x " +
                  std::to_string(static_cast<long long>(h)) + " pixels");
    }
    out_width_ = static_cast<int>(w);
    out_height_ = static_cast<int>(h);
  }
}

void InverseMap::require_inside(PixelRect window) const {
  // In 64 bits, so that a window near INT_MAX cannot overflow the test.
  const auto right = static_cast<long long>(window.x) + window.width;
  const auto bottom = static_cast<long long>(window.y) + window.height;
  if (window.x < 0 || window.y < 0 || window.width < 0 || window.height < 0 || right > out_width_ ||
      bottom > out_height_) {
    throw Error("rotate_inverse: the window " + rect_text(window) + " is not inside the " +
                std::to_string(out_width_) + " x " + std::to_string(out_height_) + " result");
  }
}

// A half is added first, so that truncating a value in the source's range rounds it. Both
// coordinates are monotone in x (so are rounded products and sums), so the pixels that come from
// inside the source are one run of the row: found from an estimate, then settled with the test
// itself, so that the run is exactly what the test gives pixel by pixel.
InverseMap::Row InverseMap::row(int y) const {
  const double dy = y - ocy_;
  Row r{cx_ + dy * sine_ + 0.5, cy_ + dy * cosine_ + 0.5, 0, 0};
  const auto w = static_cast<double>(width_);
  const auto h = static_cast<double>(height_);
  const auto inside = [&](int x) {
    const double sx = source_x(r, x);
    const double sy = source_y(r, x);
    return sx >= 0 && sy >= 0 && sx < w && sy < h;
  };
  std::tie(r.first, r.last) = inside_run(
      out_width_, inside,
      estimate_run(r.x - ocx_ * cosine_, cosine_, w, r.y + ocx_ * sine_, -sine_, h, out_width_));
  return r;
}

PixelRect InverseMap::source_of(PixelRect window) const {
  require_inside(window);
  int low_x = std::numeric_limits<int>::max();
  int low_y = low_x;
  int high_x = -1;
  int high_y = -1;
  for (int y = window.y; y < window.y + window.height; ++y) {
    const Row r = row(y);
    const int first = std::max(r.first, window.x);
    const int last = std::min(r.last, window.x + window.width);
    if (first >= last) {
      continue;
    }
    // Along a run both source coordinates are monotone, so its ends hold their extremes.
    for (const int x : {first, last - 1}) {
      const int sx = static_cast<int>(source_x(r, x));
      const int sy = static_cast<int>(source_y(r, x));
      low_x = std::min(low_x, sx);
      high_x = std::max(high_x, sx);
      low_y = std::min(low_y, sy);
      high_y = std::max(high_y, sy);
    }
  }
  if (high_x < 0) {
    return {};
  }
  return {low_x, low_y, high_x - low_x + 1, high_y - low_y + 1};
}

void InverseMap::fill(ConstImageView crop, int crop_x, int crop_y, PixelRect window,
                      ImageView out) const {
  // Bands of rows taken in square tiles, so that the source pixels one tile reads (a slanted
  // rectangle of the source, a column of it at 90 degrees) stay in the cache while it is read.
  std::array<Row, kTile> band{};
  // A tile's column offsets, shared by its rows: source_x(r, x) is r.x + along_x[x - x0] and
  // source_y(r, x) is r.y - along_y[x - x0], the same products and sums, so the same values.
  std::array<double, kTile> along_x{};
  std::array<double, kTile> along_y{};
  const std::uint8_t* const pixels = crop.data();
  const std::ptrdiff_t stride = crop.stride();
#ifdef BINIMG_SIMD_X86
  std::array<std::int32_t, kTile> at{};
  // A crop below 2 GiB has 32-bit offsets, four of them computed at once.
  const bool offsets_32 = simd::has_avx2() && checked_image_bytes(crop.width(), crop.height(),
                                                                  crop.stride()) <= INT32_MAX;
#endif
  const int right = window.x + window.width;
  for (int i0 = 0; i0 < window.height; i0 += kTile) {
    const int rows = std::min(kTile, window.height - i0);
    for (int i = 0; i < rows; ++i) {
      Row& r = band[static_cast<std::size_t>(i)];
      r = row(window.y + i0 + i);
      // The run within the window, empty at the window's left end when it misses the window.
      r.first = std::clamp(r.first, window.x, right);
      r.last = std::clamp(r.last, r.first, right);
      // Only what no source pixel reaches is cleared; the run is written below.
      std::uint8_t* const to = out.row(i0 + i);
      std::memset(to, kBackground, static_cast<std::size_t>(r.first - window.x));
      std::memset(to + (r.last - window.x), kBackground, static_cast<std::size_t>(right - r.last));
    }
    for (int x0 = window.x; x0 < right; x0 += kTile) {
      for (int k = 0; k < kTile; ++k) {
        const double dx = (x0 + k) - ocx_;
        along_x[static_cast<std::size_t>(k)] = dx * cosine_;
        along_y[static_cast<std::size_t>(k)] = dx * sine_;
      }
      for (int i = 0; i < rows; ++i) {
        const Row& r = band[static_cast<std::size_t>(i)];
        const int first = std::max(r.first, x0);
        const int last = std::min(r.last, x0 + kTile);
        if (first >= last) {
          continue;
        }
        std::uint8_t* const to = out.row(i0 + i) - window.x;
#ifdef BINIMG_SIMD_X86
        if (offsets_32) {
          source_offsets_avx2(along_x.data(), along_y.data(), r.x, r.y, crop_x, crop_y,
                              static_cast<std::int32_t>(stride), at.data());
          for (int x = first; x < last; ++x) {
            to[x] = pixels[at[static_cast<std::size_t>(x - x0)]];
          }
          continue;
        }
#endif
        for (int x = first; x < last; ++x) {
          const auto k = static_cast<std::size_t>(x - x0);
          const int sx = static_cast<int>(r.x + along_x[k]) - crop_x;
          const int sy = static_cast<int>(r.y - along_y[k]) - crop_y;
          to[x] = pixels[sy * stride + sx];
        }
      }
    }
  }
}

}  // namespace binimg::detail
