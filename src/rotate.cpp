// The forward mapping about the centre, followed by the two clean-up filters.
#include "binimg/rotate.h"

#include "binimg/compat/rotate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Which source pixels the mapping has to visit. It writes only 0 and 255, into a target that
// starts at 0, so a 0 (or a grey, which writes nothing) changes the result only where it
// overwrites a 255 stored before it. Two sources reach one target only when their rotated offsets
// fall in one truncation cell, at most 2 wide each way (trunc sends (-1, 1) to 0), so they lie
// less than 2 sqrt(2) < 3 apart, within two rows and two columns of each other: a pixel with no
// 255 that near may be passed over. Kept as a bit for each group of kGroup columns of each source
// row, set where a 255 lies within two rows, in the group or in a group beside it: word k of row
// r holds groups 64 k to 64 k + 63, and the words k of successive rows lie side by side, as the
// tiles read them (a tile reads a word or two of each of a hundred rows or so). The rows are
// filled a block at a time, on any thread; wait_for holds a reader until the rows it wants are.
class NeededGroups {
 public:
  static constexpr int kGroup = 8;
  static constexpr int kBlockRows = 256;

  // Room for `workers` blocks filled at once.
  NeededGroups(ConstImageView source, int workers)
      : source_(source),
        words_((source.width() + 64 * kGroup - 1) / (64 * kGroup)),
        // Every row is written whole by fill.
        bits_(std::make_unique_for_overwrite<std::uint64_t[]>(
            static_cast<std::size_t>(words_) * static_cast<std::size_t>(source.height()))),
        scratch_(static_cast<std::size_t>(workers) * kNear * static_cast<std::size_t>(words_)),
        filled_(static_cast<std::size_t>(blocks())) {}

  int blocks() const { return (source_.height() + kBlockRows - 1) / kBlockRows; }

  // The bits of the rows of `block`, with the scratch of `worker`; never throws.
  void fill(int block, int worker) noexcept;
  void fill_all() noexcept {
    for (int block = 0; block < blocks(); ++block) {
      fill(block, 0);
    }
  }

  // Returns once the rows first to last are filled.
  void wait_for(int first, int last) const noexcept {
    for (int block = first / kBlockRows; block <= last / kBlockRows; ++block) {
      const std::atomic<bool>& filled = filled_[static_cast<std::size_t>(block)];
      for (int spin = 0; spin < 4096 && !filled.load(std::memory_order_acquire); ++spin) {
        simd::pause();
      }
      filled.wait(false, std::memory_order_acquire);
    }
  }

  // The words of row r.
  struct Row {
    const std::uint64_t* first;
    std::ptrdiff_t stride;
    std::uint64_t operator[](int k) const { return first[k * stride]; }
  };
  Row row(int r) const { return {bits_.get() + r, source_.height()}; }

 private:
  // Rows that a row's bits gather: itself and two either side.
  static constexpr int kNear = 5;

  ConstImageView source_;
  int words_;
  std::unique_ptr<std::uint64_t[]> bits_;
  std::vector<std::uint64_t> scratch_;
  std::vector<std::atomic<bool>> filled_;
};

// Bit g of `groups` set where columns kGroup g to kGroup g + kGroup - 1 of the row hold a 255, or
// a group beside such a group.
__attribute__((target("avx2"))) void white_groups(const std::uint8_t* row, int width, int words,
                                                  std::uint64_t* groups) {
  constexpr int kGroup = NeededGroups::kGroup;
  static_assert(kGroup == 8, "a group is one 64-bit lane");
  std::fill(groups, groups + words, std::uint64_t{0});
  const __m256i white = _mm256_set1_epi8(static_cast<char>(kForeground));
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    // All ones in the 64-bit lanes without a 255.
    const __m256i low = _mm256_cmpeq_epi64(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), white),
        zero);
    const __m256i high = _mm256_cmpeq_epi64(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 32)),
                          white),
        zero);
    const auto without = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(low))) |
                         static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(high))) << 4;
    groups[x / (64 * kGroup)] |= std::uint64_t{~without & 0xffu} << (x / kGroup % 64);
  }
  for (; x < width; x += kGroup) {
    const auto n = static_cast<std::size_t>(std::min(kGroup, width - x));
    if (std::memchr(row + x, kForeground, n) != nullptr) {
      groups[x / (64 * kGroup)] |= std::uint64_t{1} << (x / kGroup % 64);
    }
  }
  // The groups beside: one bit each way, across the words.
  std::uint64_t before = 0;
  for (int k = 0; k < words; ++k) {
    const std::uint64_t here = groups[k];
    const std::uint64_t after = k + 1 < words ? groups[k + 1] : 0;
    groups[k] = here | here << 1 | before >> 63 | here >> 1 | after << 63;
    before = here;
  }
}

void NeededGroups::fill(int block, int worker) noexcept {
  const int height = source_.height();
  const int first = block * kBlockRows;
  const int end = std::min(height, first + kBlockRows);
  const auto words = static_cast<std::size_t>(words_);
  std::uint64_t* const near = scratch_.data() + static_cast<std::size_t>(worker) * kNear * words;
  const auto near_row = [&](int r) { return near + static_cast<std::size_t>(r % kNear) * words; };
  int next = std::max(0, first - 2);
  for (int r = first; r < end; ++r) {
    for (; next <= std::min(height - 1, r + 2); ++next) {
      white_groups(source_.row(next), source_.width(), words_, near_row(next));
    }
    std::uint64_t* const out = bits_.get() + r;
    for (std::size_t k = 0; k < words; ++k) {
      std::uint64_t any = 0;
      for (int y = std::max(0, r - 2); y <= std::min(height - 1, r + 2); ++y) {
        any |= near_row(y)[k];
      }
      out[k * static_cast<std::size_t>(height)] = any;
    }
  }
  std::atomic<bool>& filled = filled_[static_cast<std::size_t>(block)];
  filled.store(true, std::memory_order_release);
  filled.notify_all();
}

// A rectangle of the target: columns first_column to first_column + columns - 1 of rows
// first_row to first_row + rows - 1, rows stride bytes apart; cx and cy the centre.
struct Frame {
  int cx, cy, first_column, columns, first_row, rows;
  std::int32_t stride;
};

// The columns of one source row that the needed groups leave to visit within [begin, end), as
// runs in rising order.
class Runs {
 public:
  Runs(NeededGroups::Row needed, int begin, int end)
      : needed_(needed),
        begin_(begin),
        end_(end),
        group_(begin / NeededGroups::kGroup),
        group_end_((end + NeededGroups::kGroup - 1) / NeededGroups::kGroup) {}

  // The next run as [from, to); false when there is none.
  bool next(int& from, int& to) {
    if (group_ >= group_end_) {
      return false;
    }
    int word = group_ / 64;
    std::uint64_t bits = needed_[word] & (~std::uint64_t{0} << (group_ % 64));
    while (bits == 0 && (word + 1) * 64 < group_end_) {
      bits = needed_[++word];
    }
    const int run_begin = word * 64 + std::countr_zero(bits);
    if (bits == 0 || run_begin >= group_end_) {
      group_ = group_end_;
      return false;
    }
    std::uint64_t gaps = ~needed_[word] & (~std::uint64_t{0} << (run_begin % 64));
    while (gaps == 0 && (word + 1) * 64 < group_end_) {
      gaps = ~needed_[++word];
    }
    group_ = gaps == 0 ? group_end_ : std::min(group_end_, word * 64 + std::countr_zero(gaps));
    from = std::max(begin_, run_begin * NeededGroups::kGroup);
    to = std::min(end_, group_ * NeededGroups::kGroup);
    return true;
  }

 private:
  NeededGroups::Row needed_;
  int begin_, end_, group_, group_end_;
};

// Maps the pixels `begin` to end - 1 of one source row into a tile buffer of the frame's
// rectangle (rows frame.stride bytes apart), but those of the groups that `needed` leaves out;
// true when it visited any. Each pixel's position is computed four at a time (AVX2) or eight
// (AVX-512) as the plain mapping does, the products with the angle taken from cos_dx and sin_dx
// (dx cos and dx sin of each column, indexed by column and readable seven past `end`), the same
// doubles. A pixel that is not 0 or 255, or whose target falls outside the rectangle, is stored at
// `spare`, so that the stores need no test. The truncation to int32 is exact: with a finite angle
// |dx cos - dy sin| is below 2^30 * sqrt(2). `at` holds a row's offsets.
using RowMapper = bool (*)(const double* cos_dx, const double* sin_dx, const std::uint8_t* row,
                           int begin, int end, NeededGroups::Row needed, double sin_dy,
                           double cos_dy, const Frame& frame, std::int32_t spare, std::int32_t* at,
                           std::uint8_t* tile);

__attribute__((target("avx2"))) bool map_row_avx2(const double* cos_dx, const double* sin_dx,
                                                  const std::uint8_t* row, int begin, int end,
                                                  NeededGroups::Row needed, double sin_dy,
                                                  double cos_dy, const Frame& frame,
                                                  std::int32_t spare, std::int32_t* at,
                                                  std::uint8_t* tile) {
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
  bool visited = false;
  Runs runs(needed, begin, end);
  for (int from = 0, to = 0; runs.next(from, to);) {
    visited = true;
    for (int i = from; i < to; i += 4) {
      const __m256d across = _mm256_sub_pd(_mm256_loadu_pd(cos_dx + i), v_sin_dy);
      const __m256d down = _mm256_add_pd(v_cos_dy, _mm256_loadu_pd(sin_dx + i));
      const __m128i x = _mm_add_epi32(x_shift, _mm256_cvttpd_epi32(across));
      const __m128i y = _mm_add_epi32(y_shift, _mm256_cvttpd_epi32(down));
      std::int32_t four = 0;
      if (i + 4 <= to) {
        std::memcpy(&four, row + i, 4);
      } else {
        std::memcpy(&four, row + i, static_cast<std::size_t>(to - i));
      }
      const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
      const __m128i taken =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_min_epu32(x, last_x), x),
                                      _mm_cmpeq_epi32(_mm_min_epu32(y, last_y), y)),
                        _mm_or_si128(_mm_cmpeq_epi32(v, zero), _mm_cmpeq_epi32(v, white)));
      const __m128i offset = _mm_add_epi32(_mm_mullo_epi32(y, stride), x);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + (i - from)),
                       _mm_blendv_epi8(nowhere, offset, taken));
    }
    const std::uint8_t* const pixels = row + from;
    for (int i = 0; i < to - from; ++i) {
      tile[at[i]] = pixels[i];
    }
  }
  return visited;
}

BINIMG_TARGET_AVX512 bool map_row_avx512(const double* cos_dx, const double* sin_dx,
                                         const std::uint8_t* row, int begin, int end,
                                         NeededGroups::Row needed, double sin_dy, double cos_dy,
                                         const Frame& frame, std::int32_t spare, std::int32_t* at,
                                         std::uint8_t* tile) {
  const __m512d v_sin_dy = _mm512_set1_pd(sin_dy);
  const __m512d v_cos_dy = _mm512_set1_pd(cos_dy);
  const __m256i x_shift = _mm256_set1_epi32(frame.cx - frame.first_column);
  const __m256i y_shift = _mm256_set1_epi32(frame.cy - frame.first_row);
  const __m256i last_x = _mm256_set1_epi32(frame.columns - 1);
  const __m256i last_y = _mm256_set1_epi32(frame.rows - 1);
  const __m256i stride = _mm256_set1_epi32(frame.stride);
  const __m256i white = _mm256_set1_epi32(kForeground);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i nowhere = _mm256_set1_epi32(spare);
  bool visited = false;
  Runs runs(needed, begin, end);
  for (int from = 0, to = 0; runs.next(from, to);) {
    visited = true;
    for (int i = from; i < to; i += 8) {
      const __m512d across = _mm512_sub_pd(_mm512_loadu_pd(cos_dx + i), v_sin_dy);
      const __m512d down = _mm512_add_pd(v_cos_dy, _mm512_loadu_pd(sin_dx + i));
      const __m256i x = _mm256_add_epi32(x_shift, _mm512_maskz_cvttpd_epi32(0xff, across));
      const __m256i y = _mm256_add_epi32(y_shift, _mm512_maskz_cvttpd_epi32(0xff, down));
      std::int64_t eight = 0;
      if (i + 8 <= to) {
        std::memcpy(&eight, row + i, 8);
      } else {
        std::memcpy(&eight, row + i, static_cast<std::size_t>(to - i));
      }
      const __m256i v = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight));
      const __mmask8 taken = _mm256_cmple_epu32_mask(x, last_x) &
                             _mm256_cmple_epu32_mask(y, last_y) &
                             (_mm256_cmpeq_epi32_mask(v, zero) | _mm256_cmpeq_epi32_mask(v, white));
      const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y, stride), x);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + (i - from)),
                          _mm256_mask_blend_epi32(taken, nowhere, offset));
    }
    const std::uint8_t* const pixels = row + from;
    for (int i = 0; i < to - from; ++i) {
      tile[at[i]] = pixels[i];
    }
  }
  return visited;
}

// The widest row mapper this processor runs (AVX2 at least).
RowMapper widest_row_mapper() {
  return simd::has_avx512() ? map_row_avx512 : map_row_avx2;
}

bool has_avx2() {
  return simd::has_avx2();
}

// The target is filled a tile at a time: for each tile, every source row whose targets may fall
// in it, top to bottom, and of each such row the columns that may, left to right; a pixel whose
// target lies in another tile is left to that tile. Two sources can reach the same target only
// within one tile, so each target still sees its sources in sweep order and the last of them
// decides it. Taken by whole source rows instead, the targets of one row cross thousands of
// target rows, and at 8192 nearly every store waits on the TLB. A tile is mapped into a buffer of
// its own, 16 pages that stay in the TLB and the core's cache, and then copied into the target
// row by row; the source reads stay in a patch. Larger tiles share out the cost of each source
// row's bounds and of the margins around them over more pixels. A tile that no needed source
// pixel reaches is all 0, and is written so without the buffer.
constexpr int kTileRows = 128;
constexpr int kTileColumns = 512;
// Rows of the tile ahead whose source pieces are fetched while this one is mapped.
constexpr int kSourceAhead = 4;
// A rotated offset is within this of the bounds of the truncated position it gives (1 for the
// truncation, the rest for rounding, far below it at any size).
constexpr double kSlack = 1.5;

// dx cos and dx sin of each source column c (dx = c - cx), the products every tile's positions
// start from; indexed by column, and seven past the last so that eight are read at once.
struct ColumnProducts {
  ColumnProducts(ConstImageView source, double cos_t, double sin_t)
      : cos_dx(static_cast<std::size_t>(source.width()) + 8, 0.0), sin_dx(cos_dx.size(), 0.0) {
    const int cx = source.width() / 2;
    for (int c = 1; c < source.width() - 1; ++c) {
      const auto dx = static_cast<double>(c - cx);
      cos_dx[static_cast<std::size_t>(c)] = dx * cos_t;
      sin_dx[static_cast<std::size_t>(c)] = dx * sin_t;
    }
  }
  std::vector<double> cos_dx, sin_dx;
};

class TileMapper {
 public:
  TileMapper(ConstImageView source, double cos_t, double sin_t, ImageView target,
             const ColumnProducts& products, const NeededGroups& needed)
      : source_(source),
        products_(products),
        needed_(needed),
        target_(target),
        cos_t_(cos_t),
        sin_t_(sin_t),
        across_(cos_t),
        down_(sin_t),
        frame_{source.width() / 2, source.height() / 2, 0, 0, 0, 0, kTileColumns},
        map_row_(widest_row_mapper()),
        offsets_(products.cos_dx.size()),
        // One byte more, where the pixels that go nowhere are stored; all 0 between tiles.
        tile_(kTileRows * kTileColumns + 1, 0) {}

  // The tiles of target rows top to bottom - 1; rows_ready(n) once
  // rows top to top + n - 1 are mapped (n = bottom - top at the end).
  template <typename RowsReady>
  void map_band(int top, int bottom, RowsReady&& rows_ready) {
    const int width = source_.width();
    // Steeper than 45 degrees, the tile below reads the source next to this one's, while the
    // tile to the right reads rows far away: tiles then go down a column of tiles first, so
    // that the source lines they share are still in the cache. No row is done then before the
    // last column.
    if (std::fabs(sin_t_) > std::fabs(cos_t_)) {
      for (int x = 0; x < width; x += kTileColumns) {
        for (int y = top; y < bottom; y += kTileRows) {
          map_tile(x, y, bottom);
        }
      }
      rows_ready(bottom - top);
      return;
    }
    for (int y = top; y < bottom; y += kTileRows) {
      for (int x = 0; x < width; x += kTileColumns) {
        map_tile(x, y, bottom);
      }
      rows_ready(std::min(bottom, y + kTileRows) - top);
    }
  }

 private:
  // A double as an int within [lo, hi], truncated (so one less than its floor at most).
  static int clamped(double v, int lo, int hi) {
    return v <= lo ? lo : v >= hi ? hi : static_cast<int>(v);
  }

  // The dx for which coefficient * dx lies within [lo, hi], as [from, to] (from > to: none), by
  // a product with the inverse: a bound a rounding or two off is held within the slack.
  class Solver {
   public:
    explicit Solver(double coefficient)
        : inverse_(coefficient == 0.0 ? 0.0 : 1.0 / coefficient),
          // A coefficient too small to invert has the bounds of 0.
          zero_(inverse_ == 0.0 || !std::isfinite(inverse_)) {}
    void operator()(double lo, double hi, double& from, double& to) const {
      if (zero_) {
        const bool all = lo <= 0.0 && 0.0 <= hi;
        from = all ? -kHuge : kHuge;
        to = all ? kHuge : -kHuge;
        return;
      }
      const double a = lo * inverse_;
      const double b = hi * inverse_;
      from = std::min(a, b);
      to = std::max(a, b);
    }

   private:
    double inverse_;
    bool zero_;
  };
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
    if (first <= last) {
      needed_.wait_for(first, last);
    }

    std::uint8_t* const tile = tile_.data();
    bool written = false;
    const int last_column = source_.width() - 2;
    for (int r = first; r <= last; ++r) {
      const auto dy = static_cast<double>(r - frame_.cy);
      const double sin_dy = dy * sin_t_;
      const double cos_dy = dy * cos_t_;
      // u = dx cos - dy sin and v = dy cos + dx sin within the tile's bounds.
      double a_from = 0, a_to = 0, b_from = 0, b_to = 0;
      across_(u_lo + sin_dy, u_hi + sin_dy, a_from, a_to);
      down_(v_lo - cos_dy, v_hi - cos_dy, b_from, b_to);
      const int begin = clamped(std::max(a_from, b_from) + frame_.cx - 2, 1, last_column + 1);
      const int end = clamped(std::min(a_to, b_to) + frame_.cx + 3, 1, last_column + 1);
      if (begin >= end) {
        continue;
      }
      if (r + kSourceAhead <= last) {
        // The cache lines of that row that hold needed groups, eight groups a line.
        const std::uint8_t* const ahead = source_.row(r + kSourceAhead);
        const NeededGroups::Row wanted = needed_.row(r + kSourceAhead);
        const int lo = std::max(0, begin - 64) / 64 * 64;
        const int hi = std::min(last_column, end + 64);
        for (int x = lo; x < hi; x += 64) {
          if ((wanted[x / 512] >> (x / 8 % 64) & 0xff) != 0) {
            __builtin_prefetch(ahead + x);
          }
        }
      }
      written |=
          map_row_(products_.cos_dx.data(), products_.sin_dx.data(), source_.row(r), begin, end,
                   needed_.row(r), sin_dy, cos_dy, frame_, kSpare, offsets_.data(), tile);
    }
    const auto columns = static_cast<std::size_t>(frame_.columns);
    for (int y = 0; y < frame_.rows; ++y) {
      std::uint8_t* const out = target_.row(frame_.first_row + y) + frame_.first_column;
      if (written) {
        std::memcpy(out, tile + static_cast<std::ptrdiff_t>(y) * kTileColumns, columns);
      } else {
        std::memset(out, 0, columns);
      }
    }
    if (written) {
      std::memset(tile, 0, static_cast<std::size_t>(frame_.rows) * kTileColumns);
    }
  }

  ConstImageView source_;
  const ColumnProducts& products_;
  const NeededGroups& needed_;
  ImageView target_;
  double cos_t_, sin_t_;
  Solver across_, down_;
  Frame frame_;
  static constexpr std::int32_t kSpare = kTileRows * kTileColumns;
  RowMapper map_row_;
  std::vector<std::int32_t> offsets_;
  std::vector<std::uint8_t> tile_;
};

// The mapping and the clean-up on several threads, in bands of target rows, each band at least
// kBandRows high, in one round of pieces: first the needed groups a block of source rows a
// piece, then the bands (a band waits only for blocks already taken, so never for ever). Every
// tile is mapped exactly as on one thread, so the mapping is the same. The clean-up of a row
// reads the mapped rows up to two above and below it: each band cleans itself as an image of its
// own, which is right but for the two rows at either end that border another band; those four
// rows of each border are then done again from copies of the mapped rows about it (four each
// side), taken by each band before it cleans, by whichever of the two bands finishes second.
constexpr int kBorderRows = 4;
// Bands are whole multiples of this many rows (but the last).
constexpr int kBandRows = 64;

void map_and_clean_in_bands(ConstImageView source, double cos_t, double sin_t, ImageView target,
                            Threads threads) {
  const int height = target.height();
  const int width = target.width();
  // A few bands a thread, taken as threads come free, so that a thread slowed by other work on
  // the machine leaves the rest of its share to the others.
  constexpr int kBandsPerThread = 4;
  const auto bands = static_cast<int>(std::clamp<std::int64_t>(
      height / kBandRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
  const detail::Split split{static_cast<std::int64_t>(height / kBandRows) * kBandRows, bands,
                            kBandRows};
  const auto top_of = [&](std::int64_t band) {
    return band == bands ? height : static_cast<int>(split.begin(band));
  };

  // Everything the pieces use is had here, so that no piece throws and leaves a band waiting.
  NeededGroups needed(source, threads.count());
  const ColumnProducts products(source, cos_t, sin_t);
  const int blocks = needed.blocks();
  const std::int64_t pieces = std::int64_t{blocks} + bands;
  const int workers = detail::threads_for(threads, pieces);
  std::vector<TileMapper> mappers;
  std::vector<CleanUp> cleaners;
  mappers.reserve(static_cast<std::size_t>(workers));
  cleaners.reserve(static_cast<std::size_t>(workers));
  for (int worker = 0; worker < workers; ++worker) {
    mappers.emplace_back(source, cos_t, sin_t, target, products, needed);
    cleaners.emplace_back(target);
  }
  // Per border b (between bands b - 1 and b): the mapped rows from kBorderRows above it to
  // kBorderRows below it, and how many of its two bands are done.
  const auto row_bytes = static_cast<std::size_t>(width);
  // Each row is written by its band before it is read.
  const auto borders = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(bands) * 2 * kBorderRows * row_bytes);
  std::vector<std::atomic<int>> done(static_cast<std::size_t>(bands));
  const auto border_row = [&](std::int64_t border, int i) {
    return borders.get() +
           (static_cast<std::size_t>(border) * 2 * kBorderRows + static_cast<std::size_t>(i)) *
               row_bytes;
  };
  const auto mend_border = [&](std::int64_t border, CleanUp& cleaner) {
    const ImageView around(border_row(border, 0), width, 2 * kBorderRows,
                           static_cast<std::ptrdiff_t>(row_bytes));
    cleaner.restart(around);
    cleaner.rows_ready(around.height());
    const int top = top_of(border);
    for (int i = kBorderRows - 2; i < kBorderRows + 2; ++i) {
      std::memcpy(target.row(top - kBorderRows + i), around.row(i), row_bytes);
    }
  };
  const auto band_done = [&](std::int64_t border, CleanUp& cleaner) {
    if (done[static_cast<std::size_t>(border)].fetch_add(1, std::memory_order_acq_rel) == 1) {
      mend_border(border, cleaner);
    }
  };

  detail::run_pieces(threads, pieces, [&](std::int64_t piece, int worker) {
    if (piece < blocks) {
      needed.fill(static_cast<int>(piece), worker);
      return;
    }
    const std::int64_t band = piece - blocks;
    const int top = top_of(band);
    const int bottom = top_of(band + 1);
    CleanUp& cleaner = cleaners[static_cast<std::size_t>(worker)];
    cleaner.restart(ImageView(target.row(top), width, bottom - top, target.stride()));
    bool top_kept = false;
    mappers[static_cast<std::size_t>(worker)].map_band(top, bottom, [&](int ready) {
      if (band > 0 && !top_kept) {
        for (int i = 0; i < kBorderRows; ++i) {
          std::memcpy(border_row(band, kBorderRows + i), target.row(top + i), row_bytes);
        }
        top_kept = true;
      }
      if (band + 1 < bands && ready == bottom - top) {
        for (int i = 0; i < kBorderRows; ++i) {
          std::memcpy(border_row(band + 1, i), target.row(bottom - kBorderRows + i), row_bytes);
        }
      }
      cleaner.rows_ready(ready);
    });
    if (band > 0) {
      band_done(band, cleaner);
    }
    if (band + 1 < bands) {
      band_done(band + 1, cleaner);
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
    NeededGroups needed(source, 1);
    needed.fill_all();
    const ColumnProducts products(source, cos_t, sin_t);
    TileMapper(source, cos_t, sin_t, target, products, needed)
        .map_band(0, source.height(), [&](int ready) {
          if (cleaner != nullptr) {
            cleaner->rows_ready(ready);
          }
        });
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
  if (threads.count() > 1 && has_avx2() && target.height() >= 2 * kBandRows) {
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
