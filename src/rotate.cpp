// The forward mapping about the centre, followed by the two clean-up filters.
#include "binimg/rotate.h"

#include "binimg/compat/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "parallel.h"
#include "rotate_internal.h"
#include "simd.h"

namespace binimg {

namespace {

// Shortened on purpose: at 90 degrees it leaves a cosine of about 4e-13 rather than 6e-17, and
// such small remainders decide which pixel a value near a whole number truncates to.
constexpr double kPi = 3.141592653589;

void clear(ImageView image) {
  for (int y = 0; y < image.height(); ++y) {
    std::memset(image.row(y), 0, static_cast<std::size_t>(image.width()));
  }
}

bool mapped(std::uint8_t v) {
  return v == kBackground || v == kForeground;
}

// True when some interior pixel is 255: otherwise the mapping writes only zeros and the turned
// image is all black.
bool any_white_inside(ConstImageView source) {
  if (source.width() < 3) {
    return false;
  }
  for (int r = 1; r < source.height() - 1; ++r) {
    const std::uint8_t* const row = source.row(r) + 1;
    if (std::memchr(row, kForeground, static_cast<std::size_t>(source.width() - 2)) != nullptr) {
      return true;
    }
  }
  return false;
}

#ifdef BINIMG_SIMD_X86

// A rectangle of the target: columns first_column to first_column + columns - 1 of rows
// first_row to first_row + rows - 1, rows stride bytes apart; cx and cy the centre.
struct Frame {
  int cx, cy, first_column, columns, first_row, rows;
  std::int32_t stride;
};

// Where each of count consecutive source pixels of one row goes, four at a time: its offset in
// a tile buffer of the frame's rectangle (rows frame.stride bytes apart), or `spare` for a pixel
// that is not 0 or 255 or whose target falls outside the rectangle, so that the stores need no
// test. Every position is computed as the plain mapping does, the products with the angle taken
// from cos_dx and sin_dx (dx cos and dx sin of each column), the same doubles. The truncation to
// int32 is exact: with a finite angle |dx cos - dy sin| is below 2^30 * sqrt(2). cos_dx, sin_dx
// and at hold count rounded up to four; from holds count.
__attribute__((target("avx2"))) void target_offsets(const double* cos_dx, const double* sin_dx,
                                                    const std::uint8_t* from, int count,
                                                    double sin_dy, double cos_dy,
                                                    const Frame& frame, std::int32_t spare,
                                                    std::int32_t* at) {
  const __m256d v_sin_dy = _mm256_set1_pd(sin_dy);
  const __m256d v_cos_dy = _mm256_set1_pd(cos_dy);
  // The frame's first column and row taken off with the centre, so that the unsigned tests
  // against the last column and row also refuse positions before the first.
  const __m128i x_shift = _mm_set1_epi32(frame.cx - frame.first_column);
  const __m128i y_shift = _mm_set1_epi32(frame.cy - frame.first_row);
  const __m128i last_x = _mm_set1_epi32(frame.columns - 1);
  const __m128i last_y = _mm_set1_epi32(frame.rows - 1);
  const __m128i stride = _mm_set1_epi32(frame.stride);
  const __m128i white = _mm_set1_epi32(kForeground);
  const __m128i zero = _mm_setzero_si128();
  const __m128i nowhere = _mm_set1_epi32(spare);
  for (int i = 0; i < count; i += 4) {
    const __m256d across = _mm256_sub_pd(_mm256_loadu_pd(cos_dx + i), v_sin_dy);
    const __m256d down = _mm256_add_pd(v_cos_dy, _mm256_loadu_pd(sin_dx + i));
    const __m128i x = _mm_add_epi32(x_shift, _mm256_cvttpd_epi32(across));
    const __m128i y = _mm_add_epi32(y_shift, _mm256_cvttpd_epi32(down));
    std::int32_t four = 0;
    if (i + 4 <= count) {
      std::memcpy(&four, from + i, 4);
    } else {
      std::memcpy(&four, from + i, static_cast<std::size_t>(count - i));
    }
    const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
    const __m128i taken =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_min_epu32(x, last_x), x),
                                    _mm_cmpeq_epi32(_mm_min_epu32(y, last_y), y)),
                      _mm_or_si128(_mm_cmpeq_epi32(v, zero), _mm_cmpeq_epi32(v, white)));
    const __m128i offset = _mm_add_epi32(_mm_mullo_epi32(y, stride), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), _mm_blendv_epi8(nowhere, offset, taken));
  }
}

bool has_avx2() {
  return simd::has_avx2();
}

// The target is filled a tile at a time: for each tile, every source row whose targets may fall
// in it, top to bottom, and of each such row the columns that may, left to right; a pixel whose
// target lies in another tile is left to that tile. Two sources can reach the same target only
// within one tile, so each target still sees its sources in sweep order and the last of them
// decides it. Taken by whole source rows instead, the targets of one row cross thousands of
// target rows, and at 8192 nearly every store waits on the TLB. A tile is mapped into a small
// buffer of its own, a few pages that stay in the TLB and the cache, and then copied into the
// target row by row; the source reads stay in a small patch.
constexpr int kTileRows = 64;
constexpr int kTileColumns = 128;
// Rows of the tile ahead whose source pieces are fetched while this one is mapped.
constexpr int kSourceAhead = 4;
// A rotated offset is within this of the bounds of the truncated position it gives (1 for the
// truncation, the rest for rounding, far below it at any size).
constexpr double kSlack = 1.5;

class TileMapper {
 public:
  TileMapper(ConstImageView source, double cos_t, double sin_t, ImageView target, CleanUp* cleaner)
      : source_(source),
        cleaner_(cleaner),
        target_(target),
        cos_t_(cos_t),
        sin_t_(sin_t),
        frame_{source.width() / 2, source.height() / 2, 0, 0, 0, 0, kTileColumns} {
    const int columns = source.width() - 2;
    const auto room = static_cast<std::size_t>(columns) + 4;
    cos_dx_.assign(room, 0.0);
    sin_dx_.assign(room, 0.0);
    for (int i = 0; i < columns; ++i) {
      const auto dx = static_cast<double>(1 + i - frame_.cx);
      cos_dx_[static_cast<std::size_t>(i)] = dx * cos_t;
      sin_dx_[static_cast<std::size_t>(i)] = dx * sin_t;
    }
    offsets_.resize(static_cast<std::size_t>(columns) + 4);
    // One byte more, where the pixels that go nowhere are stored.
    tile_.resize(kTileRows * kTileColumns + 1);
  }

  void map() { map_band(0, source_.height()); }

  // The tiles of target rows top to bottom - 1, top a multiple of kTileRows.
  void map_band(int top, int bottom) {
    const int width = source_.width();
    const int height = bottom;
    // Steeper than 45 degrees, the tile below reads the source next to this one's, while the
    // tile to the right reads rows far away: tiles then go down a column of tiles first, so
    // that the source lines they share are still in the cache. The clean-up then waits for the
    // end, since no row is done before the last column.
    if (std::fabs(sin_t_) > std::fabs(cos_t_)) {
      for (int x = 0; x < width; x += kTileColumns) {
        for (int y = top; y < height; y += kTileRows) {
          map_tile(x, y, height);
        }
      }
      return;
    }
    for (int y = top; y < height; y += kTileRows) {
      for (int x = 0; x < width; x += kTileColumns) {
        map_tile(x, y, height);
      }
      if (cleaner_ != nullptr) {
        cleaner_->rows_ready(std::min(height, y + kTileRows));
      }
    }
  }

 private:
  // A double as an int within [lo, hi], truncated (so one less than its floor at most).
  static int clamped(double v, int lo, int hi) {
    return v <= lo ? lo : v >= hi ? hi : static_cast<int>(v);
  }

  // The dx for which coefficient * dx lies within [lo, hi], as [from, to] (from > to: none).
  static void solve(double coefficient, double lo, double hi, double& from, double& to) {
    if (coefficient == 0.0) {
      const bool all = lo <= 0.0 && 0.0 <= hi;
      from = all ? -kHuge : kHuge;
      to = all ? kHuge : -kHuge;
      return;
    }
    const double a = lo / coefficient;
    const double b = hi / coefficient;
    from = std::min(a, b);
    to = std::max(a, b);
  }
  static constexpr double kHuge = 1e300;

  // The tile at (left, top), cut off at row `bottom`.
  void map_tile(int left, int top, int bottom) {
    frame_.first_column = left;
    frame_.columns = std::min(kTileColumns, source_.width() - left);
    frame_.first_row = top;
    frame_.rows = std::min(kTileRows, bottom - top);
    // The tile's bounds as rotated offsets u (across) and v (down) from the centre.
    const double u_lo = frame_.first_column - frame_.cx - kSlack;
    const double u_hi = frame_.first_column + frame_.columns - frame_.cx + kSlack;
    const double v_lo = frame_.first_row - frame_.cy - kSlack;
    const double v_hi = frame_.first_row + frame_.rows - frame_.cy + kSlack;

    std::uint8_t* const tile = tile_.data();
    std::int32_t* const at = offsets_.data();
    std::memset(tile, 0, tile_.size());

    // Source rows: dy = v cos - u sin over the tile's corners.
    const double corners[4] = {v_lo * cos_t_ - u_lo * sin_t_, v_lo * cos_t_ - u_hi * sin_t_,
                               v_hi * cos_t_ - u_lo * sin_t_, v_hi * cos_t_ - u_hi * sin_t_};
    const double dy_lo =
        std::min(std::min(corners[0], corners[1]), std::min(corners[2], corners[3]));
    const double dy_hi =
        std::max(std::max(corners[0], corners[1]), std::max(corners[2], corners[3]));
    const int last_row = source_.height() - 2;
    const int first = clamped(dy_lo + frame_.cy - 2, 1, last_row + 1);
    const int last = clamped(dy_hi + frame_.cy + 2, 0, last_row);

    const int last_column = source_.width() - 2;
    for (int r = first; r <= last; ++r) {
      const auto dy = static_cast<double>(r - frame_.cy);
      const double sin_dy = dy * sin_t_;
      const double cos_dy = dy * cos_t_;
      // u = dx cos - dy sin and v = dy cos + dx sin within the tile's bounds.
      double a_from = 0, a_to = 0, b_from = 0, b_to = 0;
      solve(cos_t_, u_lo + sin_dy, u_hi + sin_dy, a_from, a_to);
      solve(sin_t_, v_lo - cos_dy, v_hi - cos_dy, b_from, b_to);
      const int begin = clamped(std::max(a_from, b_from) + frame_.cx - 2, 1, last_column + 1);
      const int end = clamped(std::min(a_to, b_to) + frame_.cx + 3, 1, last_column + 1);
      if (begin >= end) {
        continue;
      }
      if (r + kSourceAhead <= last) {
        const std::uint8_t* const ahead = source_.row(r + kSourceAhead);
        const int lo = std::max(1, begin - 64);
        const int hi = std::min(last_column, end + 64);
        for (int x = lo; x < hi; x += 64) {
          __builtin_prefetch(ahead + x);
        }
      }
      const int count = end - begin;
      const auto column = static_cast<std::size_t>(begin - 1);
      const std::uint8_t* const from = source_.row(r) + begin;
      target_offsets(cos_dx_.data() + column, sin_dx_.data() + column, from, count, sin_dy, cos_dy,
                     frame_, kSpare, at);
      for (int i = 0; i < count; ++i) {
        tile[at[i]] = from[i];
      }
    }
    for (int y = 0; y < frame_.rows; ++y) {
      std::memcpy(target_.row(frame_.first_row + y) + frame_.first_column,
                  tile + static_cast<std::ptrdiff_t>(y) * kTileColumns,
                  static_cast<std::size_t>(frame_.columns));
    }
  }

  ConstImageView source_;
  CleanUp* cleaner_;
  ImageView target_;
  double cos_t_, sin_t_;
  Frame frame_;
  static constexpr std::int32_t kSpare = kTileRows * kTileColumns;
  std::vector<double> cos_dx_, sin_dx_;
  std::vector<std::int32_t> offsets_;
  std::vector<std::uint8_t> tile_;
};

// The mapping and the clean-up on several threads, in bands of target rows, each band at least
// kTileRows high. Every tile is mapped exactly as on one thread, so the mapping is the same. The
// clean-up of a row reads the mapped rows up to two above and below it: each band cleans itself
// as an image of its own, which is right but for the two rows at either end that border another
// band; those four rows of each border are then done again from copies of the mapped rows about
// it (four each side), taken by each band before it cleans.
constexpr int kBorderRows = 4;

void map_and_clean_in_bands(ConstImageView source, double cos_t, double sin_t, ImageView target,
                            Threads threads) {
  const int height = target.height();
  const int width = target.width();
  // A few bands a thread, taken as threads come free, so that a thread slowed by other work on
  // the machine leaves the rest of its share to the others.
  constexpr int kBandsPerThread = 4;
  const auto bands = static_cast<int>(std::clamp<std::int64_t>(
      height / kTileRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
  const detail::Split split{static_cast<std::int64_t>(height / kTileRows) * kTileRows, bands,
                            kTileRows};
  const auto top_of = [&](std::int64_t band) {
    return band == bands ? height : static_cast<int>(split.begin(band));
  };
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    TileMapper(source, cos_t, sin_t, target, nullptr).map_band(top_of(band), top_of(band + 1));
  });
  // Per border b (between bands b - 1 and b): the mapped rows from kBorderRows above it to
  // kBorderRows below it.
  const auto row_bytes = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> borders(static_cast<std::size_t>(bands) * 2 * kBorderRows * row_bytes);
  const auto border_row = [&](std::int64_t border, int i) {
    return borders.data() +
           (static_cast<std::size_t>(border) * 2 * kBorderRows + static_cast<std::size_t>(i)) *
               row_bytes;
  };
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    const int top = top_of(band);
    const int bottom = top_of(band + 1);
    for (int i = 0; i < kBorderRows; ++i) {
      if (band > 0) {
        std::memcpy(border_row(band, kBorderRows + i), target.row(top + i), row_bytes);
      }
      if (band + 1 < bands) {
        std::memcpy(border_row(band + 1, i), target.row(bottom - kBorderRows + i), row_bytes);
      }
    }
    clean_up(ImageView(target.row(top), width, bottom - top, target.stride()));
  });
  detail::run_pieces(threads, bands - 1, [&](std::int64_t piece, int) {
    const std::int64_t border = piece + 1;
    const ImageView around(border_row(border, 0), width, 2 * kBorderRows,
                           static_cast<std::ptrdiff_t>(row_bytes));
    clean_up(around);
    const int top = top_of(border);
    for (int i = kBorderRows - 2; i < kBorderRows + 2; ++i) {
      std::memcpy(target.row(top - kBorderRows + i), around.row(i), row_bytes);
    }
  });
}

#endif

}  // namespace

void map_forward_plain(ConstImageView source, double cos_t, double sin_t, ImageView target) {
  clear(target);
  const int width = source.width();
  const int height = source.height();
  const int cx = width / 2;
  const int cy = height / 2;
  for (int r = 1; r < height - 1; ++r) {
    const std::uint8_t* const row = source.row(r);
    for (int c = 1; c < width - 1; ++c) {
      const std::uint8_t v = row[c];
      if (!mapped(v)) {
        continue;
      }
      const auto dx = static_cast<double>(c - cx);
      const auto dy = static_cast<double>(r - cy);
      const double tx = cx + std::trunc(dx * cos_t - dy * sin_t);
      const double ty = cy + std::trunc(dy * cos_t + dx * sin_t);
      // Tested as doubles: a not-a-number position fails here and converts nothing.
      if (tx >= 0.0 && tx < width && ty >= 0.0 && ty < height) {
        target.at(static_cast<int>(tx), static_cast<int>(ty)) = v;
      }
    }
  }
}

void map_forward(ConstImageView source, double cos_t, double sin_t, ImageView target,
                 [[maybe_unused]] CleanUp* cleaner) {
#ifdef BINIMG_SIMD_X86
  if (has_avx2() && source.width() >= 3 && source.height() >= 3) {
    TileMapper(source, cos_t, sin_t, target, cleaner).map();
    return;
  }
#endif
  map_forward_plain(source, cos_t, sin_t, target);
}

namespace {

void rotate_observed(ConstImageView source, double degrees, ImageView target,
                     [[maybe_unused]] Threads threads, compat::RotateObserver* observer) {
  require_same_size("rotate", source, target);
  require_apart("rotate", source, target);
  // Divide first, multiply second: the order changes the last bit of rad.
  const double rad = (degrees / 180.0) * kPi;
  const double cos_t = std::cos(rad);
  const double sin_t = std::sin(rad);
  if (observer != nullptr) {
    observer->on_angle(cos_t, sin_t);
  }
  // An infinite or not-a-number angle sends every pixel nowhere; without white the mapping
  // writes only zeros; and the clean-up leaves an all-black image as it is.
  if (!std::isfinite(cos_t) || !std::isfinite(sin_t) || !any_white_inside(source)) {
    clear(target);
    return;
  }
#ifdef BINIMG_SIMD_X86
  if (threads.count() > 1 && has_avx2() && target.height() >= 2 * kTileRows) {
    map_and_clean_in_bands(source, cos_t, sin_t, target, threads);
    return;
  }
#endif
  CleanUp cleaner(target);
  map_forward(source, cos_t, sin_t, target, &cleaner);
  cleaner.rows_ready(target.height());
}

}  // namespace

void compat::rotate_into(ConstImageView source, ImageView target, double degrees,
                         RotateObserver* observer) {
  rotate_observed(source, degrees, target, Threads(), observer);
}

void rotate_into(ConstImageView source, ImageView target, double degrees, Threads threads) {
  rotate_observed(source, degrees, target, threads, nullptr);
}

void rotate_into(ConstImageView source, ImageView target, double degrees) {
  rotate_into(source, target, degrees, Threads());
}

Image rotate(ConstImageView source, double degrees) {
  return rotate(source, degrees, Threads());
}

Image rotate(ConstImageView source, double degrees, Threads threads) {
  if (source.empty()) {
    return Image();
  }
  Image result(source.width(), source.height());
  rotate_into(source, result, degrees, threads);
  return result;
}

}  // namespace binimg
