#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "hough_internal.h"
#include "parallel.h"
#include "simd.h"

namespace binimg {

namespace {

// The white pixels are gathered in chunks, then each column of the plane takes all the chunk's
// votes at once, so the counters being raised (one column) stay in the nearest cache and the
// whole plane is swept once a chunk, not once a few rows of a sparse image. A dense image's rows
// are a few long runs, each meeting a few rows of a column: those are counted a block at a time.
using detail::kVoteColumn;
using Chunk = detail::VoteChunk;

#ifdef BINIMG_SIMD_X86
// The bits of 64 pixels equal to 255, 32 at a time; `neither` gets the bits of those that are
// neither 255 nor 0.
__attribute__((target("avx2"))) std::uint64_t foreground_word_avx2(const std::uint8_t* pixels,
                                                                   std::uint64_t& neither) {
  const __m256i white = _mm256_set1_epi8(-1);
  const __m256i black = _mm256_setzero_si256();
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32));
  const __m256i low_white = _mm256_cmpeq_epi8(low, white);
  const __m256i high_white = _mm256_cmpeq_epi8(high, white);
  const __m256i low_either = _mm256_or_si256(low_white, _mm256_cmpeq_epi8(low, black));
  const __m256i high_either = _mm256_or_si256(high_white, _mm256_cmpeq_epi8(high, black));
  const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low_white));
  const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high_white));
  const auto low_either_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low_either));
  const auto high_either_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high_either));
  neither = ~(std::uint64_t{low_either_bits} | std::uint64_t{high_either_bits} << 32);
  return std::uint64_t{low_bits} | std::uint64_t{high_bits} << 32;
}
#endif

}  // namespace

bool detail::foreground_bits(const std::uint8_t* row, int width, std::uint64_t* bits) {
  [[maybe_unused]] const bool avx2 = simd::has_avx2();
  std::uint64_t neither = 0;
  for (int x = 0, w = 0; x < width; x += 64, ++w) {
    const int n = std::min(64, width - x);
#ifdef BINIMG_SIMD_X86
    if (avx2 && n == 64) {
      std::uint64_t here = 0;
      bits[w] = foreground_word_avx2(row + x, here);
      neither |= here;
      continue;
    }
#endif
    std::uint64_t zero = 0;
    simd::equal_bits(row + x, n, kForeground, kBackground, bits[w], zero);
    const std::uint64_t inside = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    neither |= ~(bits[w] | zero) & inside;
  }
  return neither != 0;
}

namespace {

// Calls visit(x0, x1) for every run of set bits x0..x1 of a row's `words` words, left to right.
template <class Visit>
void for_each_bit_run(const std::uint64_t* bits, std::size_t words, Visit visit) {
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  std::size_t w = 0;
  std::uint64_t word = words != 0 ? bits[0] : 0;  // the bits of word w not yet visited
  while (w < words) {
    if (word == 0) {
      if (++w < words) {
        word = bits[w];
      }
      continue;
    }
    const int low = std::countr_zero(word);
    const int start = static_cast<int>(w * 64) + low;
    const int length = std::countr_one(word >> low);
    if (low + length < 64) {
      visit(start, start + length - 1);
      word &= ~(((std::uint64_t{1} << length) - 1) << low);
      continue;
    }
    // The run reaches the word's end: it goes on through the words that follow.
    int end = static_cast<int>((w + 1) * 64);
    for (++w; w < words && bits[w] == kAll; ++w) {
      end += 64;
    }
    if (w < words) {
      const int more = std::countr_one(bits[w]);
      end += more;
      word = bits[w] & (kAll << more);
    }
    visit(start, end - 1);
  }
}

// Which counter of a column a pixel at `row` (as vote_column forms it) raises, as a key that
// only grows or only falls along an image row: -1 below the plane's rows, 720 above them.
int row_key(double row) {
  if (!(row >= -0.5)) {
    return -1;
  }
  return row < kPlaneHeight - 0.5 ? static_cast<int>(row + 0.5) : kPlaneHeight;
}

// The counter of a key, or of a key just past the plane's (of a block that holds no pixel).
std::size_t counter_of(int key) {
  return static_cast<unsigned>(key) > kPlaneHeight ? kPlaneHeight : static_cast<std::size_t>(key);
}

// One run's keys in one column. Along a run the row is monotonic in x (each product, sum and
// rounding is), so the pixels of one key are one block, and only the blocks' first pixels are
// looked for: each where the line's slope puts it (guess), then confirmed or moved by forming the
// keys of it and of the pixel before it exactly as vote_column forms them.
struct RunKeys {
  double c, ys, rows;
  int x0, x1;
  int step;  // the keys' direction along the run: 1 rising, -1 falling

  int key(int x) const { return row_key((static_cast<double>(x) * c + ys) * rows + 360.0); }
  // At or past key k in the run's direction.
  bool reached(int x, int k) const { return step > 0 ? key(x) >= k : key(x) <= k; }
  // The first pixel of x0 + 1 .. x1 whose key reaches k, which there must be, from a guess
  // within that range.
  int block_start(int k, int guess) const {
    int x = guess;
    while (x > x0 + 1 && reached(x - 1, k)) {
      --x;
    }
    while (!reached(x, k)) {
      ++x;
    }
    return x;
  }
};

// Where the slope puts the first pixel whose row reaches `edge`, within lo..hi.
double slope_guess(double edge, double pixels_per_row, double ys, double per_cos, double lo,
                   double hi) {
  return std::clamp(std::ceil(((edge - 360.0) * pixels_per_row - ys) * per_cos), lo, hi);
}

// Adds the votes of the runs in column t, a block at a time (RunKeys). The search for a block
// does not wait for the one before, so the processor overlaps them.
void vote_runs(const HoughGeometry& g, int t, const std::vector<detail::VoteRun>& runs,
               std::uint32_t* column) {
  const double c = g.cos(t);
  const double s = g.sin(t);
  const double rows = g.rows_per_pixel();
  const double pixels_per_row = 1.0 / rows;
  const double per_cos = c != 0.0 ? 1.0 / c : 0.0;
  for (const detail::VoteRun& run : runs) {
    RunKeys keys{c, static_cast<double>(run.y) * s, rows, run.x0, run.x1, 1};
    const int first_key = keys.key(run.x0);
    const int last_key = keys.key(run.x1);
    if (first_key == last_key) {
      column[counter_of(first_key)] += static_cast<std::uint32_t>(run.x1 - run.x0 + 1);
      continue;
    }
    keys.step = last_key > first_key ? 1 : -1;
    int start = run.x0;
    for (int k = first_key + keys.step;; k += keys.step) {
      const double edge = keys.step > 0 ? k - 0.5 : k + 0.5;
      const int x =
          keys.block_start(k, static_cast<int>(slope_guess(edge, pixels_per_row, keys.ys, per_cos,
                                                           run.x0 + 1.0, run.x1)));
      column[counter_of(k - keys.step)] += static_cast<std::uint32_t>(x - start);
      start = x;
      if (k == last_key) {
        break;
      }
    }
    column[counter_of(last_key)] += static_cast<std::uint32_t>(run.x1 + 1 - start);
  }
}

#ifdef BINIMG_SIMD_X86
// A mask of four doubles as four 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i narrow_mask(__m256d mask) {
  const __m256i pick_low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), pick_low_halves));
}

// Four 32-bit lanes of a mask as a mask of four doubles.
__attribute__((target("avx2"))) inline __m256d widen_mask(__m128i mask) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(mask));
}

// row_key of four pixels of one image row, formed as vote_column forms it.
struct VectorKeys {
  __m256d c, rows, centre, low, high, half;
  __m128i below, above;

  __attribute__((target("avx2"))) __m128i of(__m256d x, __m256d ys) const {
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(x, c), ys);
    const __m256d row = _mm256_add_pd(_mm256_mul_pd(d, rows), centre);
    const __m128i inside = _mm256_cvttpd_epi32(_mm256_add_pd(row, half));
    const __m128i capped =
        _mm_blendv_epi8(above, inside, narrow_mask(_mm256_cmp_pd(row, high, _CMP_LT_OQ)));
    return _mm_blendv_epi8(below, capped, narrow_mask(_mm256_cmp_pd(row, low, _CMP_GE_OQ)));
  }
};

// What the vector forms of vote_runs need of one column.
struct ColumnVectors {
  double c, s, rows, pixels_per_row, per_cos;
  int step;  // the keys' direction along a row: 1 rising, -1 falling
  VectorKeys keys;
  __m256d s_v, per_row, per_cos_v, edge_offset;

  __attribute__((target("avx2"))) ColumnVectors(const HoughGeometry& g, int t)
      : c(g.cos(t)),
        s(g.sin(t)),
        rows(g.rows_per_pixel()),
        pixels_per_row(1.0 / rows),
        per_cos(c != 0.0 ? 1.0 / c : 0.0),
        step(c >= 0.0 ? 1 : -1),
        keys{_mm256_set1_pd(c),
             _mm256_set1_pd(rows),
             _mm256_set1_pd(360.0),
             _mm256_set1_pd(-0.5),
             _mm256_set1_pd(kPlaneHeight - 0.5),
             _mm256_set1_pd(0.5),
             _mm_set1_epi32(-1),
             _mm_set1_epi32(kPlaneHeight)},
        s_v(_mm256_set1_pd(s)),
        per_row(_mm256_set1_pd(pixels_per_row)),
        per_cos_v(_mm256_set1_pd(per_cos)),
        edge_offset(_mm256_set1_pd(step > 0 ? -0.5 - 360.0 : 0.5 - 360.0)) {}

  // Where the slope puts the first pixel whose key reaches k, within lo..hi, for four keys.
  __attribute__((target("avx2"))) __m256d guess(__m128i k, __m256d ys, __m256d lo,
                                                __m256d hi) const {
    const __m256d edge = _mm256_add_pd(_mm256_cvtepi32_pd(k), edge_offset);
    const __m256d x =
        _mm256_round_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(edge, per_row), ys), per_cos_v),
                        _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    return _mm256_min_pd(_mm256_max_pd(x, lo), hi);
  }
  // Whether x is the first pixel from lo on whose key reaches k, for four pixels.
  __attribute__((target("avx2"))) __m128i confirmed(__m256d x, __m128i k, __m256d ys,
                                                    __m256d lo) const {
    const __m128i at = keys.of(x, ys);
    const __m128i before = keys.of(_mm256_sub_pd(x, _mm256_set1_pd(1.0)), ys);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i reached_at = step > 0 ? _mm_cmpgt_epi32(at, _mm_sub_epi32(k, one))
                                        : _mm_cmplt_epi32(at, _mm_add_epi32(k, one));
    const __m128i reached_before = step > 0 ? _mm_cmpgt_epi32(before, _mm_sub_epi32(k, one))
                                            : _mm_cmplt_epi32(before, _mm_add_epi32(k, one));
    const __m128i at_lo = narrow_mask(_mm256_cmp_pd(x, lo, _CMP_EQ_OQ));
    return _mm_and_si128(reached_at,
                         _mm_or_si128(at_lo, _mm_andnot_si128(reached_before, _mm_set1_epi32(-1))));
  }
};

// One run of any length: the first pixels of four of its blocks at a time.
__attribute__((target("avx2"))) void count_run_avx2(const ColumnVectors& v,
                                                    const detail::VoteRun& run,
                                                    std::uint32_t* column) {
  RunKeys keys{v.c, static_cast<double>(run.y) * v.s, v.rows, run.x0, run.x1, v.step};
  const int first_key = keys.key(run.x0);
  const int last_key = keys.key(run.x1);
  const int step = v.step;
  const int blocks = (last_key - first_key) * step;
  const __m256d ys = _mm256_set1_pd(keys.ys);
  const __m256d lo = _mm256_set1_pd(run.x0 + 1.0);
  const __m256d hi = _mm256_set1_pd(run.x1);
  const __m128i lanes = _mm_setr_epi32(1, 2, 3, 4);
  int start = run.x0;
  for (int j = 0; j < blocks; j += 4) {
    // Keys first_key + step (j + 1) .. first_key + step (j + 4).
    const __m128i k = _mm_add_epi32(
        _mm_set1_epi32(first_key),
        _mm_mullo_epi32(_mm_set1_epi32(step), _mm_add_epi32(_mm_set1_epi32(j), lanes)));
    const __m256d x = v.guess(k, ys, lo, hi);
    const int good = _mm_movemask_ps(_mm_castsi128_ps(v.confirmed(x, k, ys, lo)));
    alignas(16) std::int32_t xs[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), _mm256_cvtpd_epi32(x));
    for (int lane = 0; lane < 4 && j + lane < blocks; ++lane) {
      const int key = first_key + step * (j + lane + 1);
      const int first = (good >> lane) & 1 ? xs[lane] : keys.block_start(key, xs[lane]);
      column[counter_of(key - step)] += static_cast<std::uint32_t>(first - start);
      start = first;
    }
  }
  column[counter_of(last_key)] += static_cast<std::uint32_t>(run.x1 + 1 - start);
}

// The same as vote_runs in vector form: every operation rounded on its own as in the scalar form
// (no fused multiply-add), so each key is the same to the last bit, and a guess the keys do not
// confirm moved by the scalar search. Runs are taken four at a time, each lane a run of at most
// kBlocks blocks, counted without a branch on how many blocks it has; a longer run is counted on
// its own.
__attribute__((target("avx2"))) void vote_runs_avx2(const HoughGeometry& g, int t,
                                                    const std::vector<detail::VoteRun>& runs,
                                                    std::uint32_t* column) {
  const ColumnVectors v(g, t);
  const int step = v.step;
  // Blocks a run of the four-lane form holds at most: nine in ten runs of a picture's strokes.
  constexpr int kBlocks = 4;
  std::size_t i = 0;
  for (; i + 4 <= runs.size(); i += 4) {
    const detail::VoteRun* const r = runs.data() + i;
    const __m128i x0 = _mm_setr_epi32(r[0].x0, r[1].x0, r[2].x0, r[3].x0);
    const __m128i x1 = _mm_setr_epi32(r[0].x1, r[1].x1, r[2].x1, r[3].x1);
    const __m256d ys =
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(r[0].y, r[1].y, r[2].y, r[3].y)), v.s_v);
    const __m256d lo = _mm256_add_pd(_mm256_cvtepi32_pd(x0), _mm256_set1_pd(1.0));
    const __m256d hi = _mm256_cvtepi32_pd(x1);
    const __m128i k0 = v.keys.of(_mm256_cvtepi32_pd(x0), ys);
    const __m128i k1 = v.keys.of(hi, ys);
    const __m128i blocks = step > 0 ? _mm_sub_epi32(k1, k0) : _mm_sub_epi32(k0, k1);
    const int long_runs =
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(blocks, _mm_set1_epi32(kBlocks - 1))));
    // The first pixels of blocks 2 to kBlocks, x1 + 1 where a run has no such block.
    const __m256d beyond = _mm256_add_pd(hi, _mm256_set1_pd(1.0));
    const __m128i step_v = _mm_set1_epi32(step);
    alignas(16) std::int32_t starts[kBlocks][4];
    alignas(16) std::int32_t first_keys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(first_keys), k0);
    __m128i k = k0;
    __m128i wrong = _mm_setzero_si128();
    for (int b = 1; b < kBlocks; ++b) {
      k = _mm_add_epi32(k, step_v);
      const __m256d x = v.guess(k, ys, lo, hi);
      const __m128i has = _mm_cmpgt_epi32(blocks, _mm_set1_epi32(b - 1));
      wrong = _mm_or_si128(wrong, _mm_andnot_si128(v.confirmed(x, k, ys, lo), has));
      _mm_store_si128(reinterpret_cast<__m128i*>(starts[b]),
                      _mm256_cvtpd_epi32(_mm256_blendv_pd(beyond, x, widen_mask(has))));
    }
    const int moved = _mm_movemask_ps(_mm_castsi128_ps(wrong));
    for (int lane = 0; lane < 4; ++lane) {
      const detail::VoteRun& run = r[lane];
      if ((long_runs >> lane) & 1) {
        count_run_avx2(v, run, column);
        continue;
      }
      const int first_key = first_keys[lane];
      if ((moved >> lane) & 1) {
        const RunKeys keys{v.c, static_cast<double>(run.y) * v.s, v.rows, run.x0, run.x1, step};
        const int blocks_here = (keys.key(run.x1) - first_key) * step;
        for (int b = 1; b <= blocks_here; ++b) {
          starts[b][lane] = keys.block_start(first_key + b * step,
                                             std::clamp(starts[b][lane], run.x0 + 1, run.x1));
        }
      }
      static_assert(kBlocks == 4);
      const int second = starts[1][lane];
      const int third = starts[2][lane];
      const int fourth = starts[3][lane];
      column[counter_of(first_key)] += static_cast<std::uint32_t>(second - run.x0);
      column[counter_of(first_key + step)] += static_cast<std::uint32_t>(third - second);
      column[counter_of(first_key + 2 * step)] += static_cast<std::uint32_t>(fourth - third);
      column[counter_of(first_key + 3 * step)] += static_cast<std::uint32_t>(run.x1 + 1 - fourth);
    }
  }
  for (; i < runs.size(); ++i) {
    count_run_avx2(v, runs[i], column);
  }
}
#endif

// Counts the votes of the chunk's pixels from `first` on in column t: the row of each pixel
// exactly as HoughGeometry::row_of forms it, or the spare counter beyond the rows.
void vote_column(const HoughGeometry& g, int t, const Chunk& chunk, std::uint32_t* column,
                 std::size_t first = 0) {
  const double c = g.cos(t);
  const double s = g.sin(t);
  const double rows = g.rows_per_pixel();
  for (std::size_t i = first; i < chunk.n; ++i) {
    const double row = (chunk.xs[i] * c + chunk.ys[i] * s) * rows + 360.0;
    const bool inside = row >= -0.5 && row < kPlaneHeight - 0.5;
    ++column[inside ? static_cast<std::size_t>(row + 0.5) : kPlaneHeight];
  }
}

#ifdef BINIMG_SIMD_X86
// The same, four pixels at a time. Each product and sum is rounded on its own as in the scalar
// form (no fused multiply-add), so every pixel gets the same row to the last bit.
__attribute__((target("avx2"))) void vote_column_avx2(const HoughGeometry& g, int t,
                                                      const Chunk& chunk, std::uint32_t* column) {
  const __m256d c = _mm256_set1_pd(g.cos(t));
  const __m256d s = _mm256_set1_pd(g.sin(t));
  const __m256d rows = _mm256_set1_pd(g.rows_per_pixel());
  const __m256d centre = _mm256_set1_pd(360.0);
  const __m256d low = _mm256_set1_pd(-0.5);
  const __m256d high = _mm256_set1_pd(kPlaneHeight - 0.5);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m128i spare = _mm_set1_epi32(kPlaneHeight);
  const __m256i pick_low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  std::size_t i = 0;
  for (; i + 4 <= chunk.n; i += 4) {
    const __m256d x = _mm256_loadu_pd(chunk.xs.data() + i);
    const __m256d y = _mm256_loadu_pd(chunk.ys.data() + i);
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(x, c), _mm256_mul_pd(y, s));
    const __m256d row = _mm256_add_pd(_mm256_mul_pd(d, rows), centre);
    const __m256d inside =
        _mm256_and_pd(_mm256_cmp_pd(row, low, _CMP_GE_OQ), _mm256_cmp_pd(row, high, _CMP_LT_OQ));
    // A row outside converts to some integer; the mask, narrowed to 32-bit lanes, replaces it.
    const __m128i index = _mm256_cvttpd_epi32(_mm256_add_pd(row, half));
    const __m128i mask = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(inside), pick_low_halves));
    alignas(16) std::uint32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), _mm_blendv_epi8(spare, index, mask));
    ++column[r[0]];
    ++column[r[1]];
    ++column[r[2]];
    ++column[r[3]];
  }
  vote_column(g, t, chunk, column, i);
}
#endif

#ifdef BINIMG_SIMD_X86
// Columns of the plane that vote_columns_avx2 counts at once.
constexpr int kColumnGroup = 8;

// The chunk's single pixels in columns t to t + kColumnGroup - 1 at once, a pixel a step, its keys
// in the lanes. Along a stroke the next pixel nearly always votes for the same row (a row of the
// plane is several pixels of distance wide), so a kernel that took four pixels of one column at a
// time would wait on its own counter; the columns' counters are apart, and the more of them a
// step raises, the less it waits. Each product and sum is rounded on its own as in vote_column,
// so every pixel gets the same row to the last bit.
__attribute__((target("avx2"))) void vote_columns_avx2(const HoughGeometry& g, int t,
                                                       const Chunk& chunk,
                                                       std::uint32_t* by_column) {
  static_assert(kColumnGroup == 8);
  __m256d c[2];
  __m256d s[2];
  __m128i columns[2];
  constexpr int kColumn = static_cast<int>(kVoteColumn);
  for (int h = 0; h < 2; ++h) {
    const int u = t + 4 * h;
    c[h] = _mm256_setr_pd(g.cos(u), g.cos(u + 1), g.cos(u + 2), g.cos(u + 3));
    s[h] = _mm256_setr_pd(g.sin(u), g.sin(u + 1), g.sin(u + 2), g.sin(u + 3));
    columns[h] = _mm_setr_epi32(4 * h * kColumn, (4 * h + 1) * kColumn, (4 * h + 2) * kColumn,
                                (4 * h + 3) * kColumn);
  }
  const __m256d rows = _mm256_set1_pd(g.rows_per_pixel());
  const __m256d centre = _mm256_set1_pd(360.0);
  const __m256d low = _mm256_set1_pd(-0.5);
  const __m256d high = _mm256_set1_pd(kPlaneHeight - 0.5);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m128i spare = _mm_set1_epi32(kPlaneHeight);
  std::uint32_t* const first = by_column + static_cast<std::size_t>(t) * kVoteColumn;
  const std::size_t n = chunk.n;
  for (std::size_t i = 0; i < n; ++i) {
    const __m256d x = _mm256_broadcast_sd(chunk.xs.data() + i);
    const __m256d y = _mm256_broadcast_sd(chunk.ys.data() + i);
    for (int h = 0; h < 2; ++h) {
      const __m256d d = _mm256_add_pd(_mm256_mul_pd(x, c[h]), _mm256_mul_pd(y, s[h]));
      const __m256d row = _mm256_add_pd(_mm256_mul_pd(d, rows), centre);
      const __m256d inside =
          _mm256_and_pd(_mm256_cmp_pd(row, low, _CMP_GE_OQ), _mm256_cmp_pd(row, high, _CMP_LT_OQ));
      const __m128i index = _mm256_cvttpd_epi32(_mm256_add_pd(row, half));
      const __m128i counter =
          _mm_add_epi32(_mm_blendv_epi8(spare, index, narrow_mask(inside)), columns[h]);
      ++first[static_cast<std::uint32_t>(_mm_cvtsi128_si32(counter))];
      ++first[static_cast<std::uint32_t>(_mm_extract_epi32(counter, 1))];
      ++first[static_cast<std::uint32_t>(_mm_extract_epi32(counter, 2))];
      ++first[static_cast<std::uint32_t>(_mm_extract_epi32(counter, 3))];
    }
  }
}
#endif

HoughGeometry checked_geometry(ConstImageView image) {
  if (image.empty()) {
    throw Error("hough_votes: the image is empty");
  }
  const auto pixels =
      static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
  if (pixels > UINT32_MAX) {
    throw Error("hough_votes: image " + std::to_string(image.width()) + " x " +
                std::to_string(image.height()) + " is too large");
  }
  return HoughGeometry(image.width(), image.height());
}

}  // namespace

namespace {

// Columns first to end - 1 of count_votes.
void count_columns(const HoughGeometry& g, const detail::VoteChunk& chunk, std::uint32_t* by_column,
                   const bool* wanted, detail::VoteKernel kernel, int first, int end) {
  using detail::kVoteColumn;
  [[maybe_unused]] const bool avx2 = kernel == detail::VoteKernel::fastest && simd::has_avx2();
  const auto is_wanted = [&](int column) { return wanted == nullptr || wanted[column]; };
  for (int t = first; t < end; ++t) {
    if (!is_wanted(t)) {
      continue;
    }
    std::uint32_t* const column = by_column + static_cast<std::size_t>(t) * kVoteColumn;
#ifdef BINIMG_SIMD_X86
    if (avx2 && t + kColumnGroup <= end) {
      bool whole = true;
      for (int k = 1; k < kColumnGroup; ++k) {
        whole = whole && is_wanted(t + k);
      }
      if (whole) {
        for (int k = 0; k < kColumnGroup; ++k) {
          vote_runs_avx2(g, t + k, chunk.runs, column + static_cast<std::size_t>(k) * kVoteColumn);
        }
        vote_columns_avx2(g, t, chunk, by_column);
        t += kColumnGroup - 1;
        continue;
      }
    }
    if (avx2) {
      vote_runs_avx2(g, t, chunk.runs, column);
      vote_column_avx2(g, t, chunk, column);
      continue;
    }
#endif
    vote_runs(g, t, chunk.runs, column);
    vote_column(g, t, chunk, column);
  }
}

}  // namespace

void detail::count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                         const bool* wanted, VoteKernel kernel) {
  count_columns(g, chunk, by_column, wanted, kernel, 0, kPlaneWidth);
}

void detail::count_votes(const HoughGeometry& g, std::span<const VoteChunk> chunks,
                         std::uint32_t* by_column, const bool* wanted, Workers& workers) {
  constexpr int kColumnsAPiece = 8;
  workers.run((kPlaneWidth + kColumnsAPiece - 1) / kColumnsAPiece, [&](std::int64_t piece, int) {
    const int first = static_cast<int>(piece) * kColumnsAPiece;
    for (const VoteChunk& chunk : chunks) {
      count_columns(g, chunk, by_column, wanted, VoteKernel::fastest, first,
                    std::min(kPlaneWidth, first + kColumnsAPiece));
    }
  });
}

HoughVotes hough_votes(ConstImageView image) {
  return hough_votes(image, Threads());
}

// Rows are taken in bands, each thread adding the votes of its bands to a plane of its own; the
// counts are whole numbers, so their sum is the same in any order. Each row is read once: into
// its foreground bits, whose runs are then gathered. The threads are started once, for the bands
// and for the sum.
HoughVotes hough_votes(ConstImageView image, Threads threads) {
  HoughVotes result{checked_geometry(image), {}, 0, 0, {}, false};
  const HoughGeometry& g = result.geometry;
  constexpr int kBandRows = 64;
  const std::int64_t bands = (image.height() + kBandRows - 1) / kBandRows;
  const int workers = detail::threads_for(threads, bands);
  detail::Workers pool{Threads(workers)};
  constexpr std::size_t kPlaneCells = kPlaneWidth * kVoteColumn;
  const int width = image.width();
  const std::size_t row_words = (static_cast<std::size_t>(width) + 63) / 64;
  std::vector<std::vector<std::uint32_t>> planes(static_cast<std::size_t>(workers));
  std::vector<std::uint64_t> white(static_cast<std::size_t>(workers), 0);
  // Whether a band held a pixel neither 0 nor 255: a flag a band, so no two threads share one.
  std::vector<char> other_values(static_cast<std::size_t>(bands), 0);
  result.foreground_bands.resize(static_cast<std::size_t>(bands));
  detail::run_allocating(pool, bands, [&](std::int64_t band, int worker) {
    std::vector<std::uint32_t>& by_column = planes[static_cast<std::size_t>(worker)];
    if (by_column.empty()) {
      by_column.assign(kPlaneCells, 0);
    }
    const int y0 = static_cast<int>(band * kBandRows);
    const int end = std::min(image.height(), y0 + kBandRows);
    std::vector<std::uint64_t>& bits = result.foreground_bands[static_cast<std::size_t>(band)];
    bits.assign(static_cast<std::size_t>(end - y0) * row_words, 0);
    std::uint64_t& count = white[static_cast<std::size_t>(worker)];
    Chunk chunk;
    const auto flush = [&] {
      count += chunk.n;
      for (const detail::VoteRun& run : chunk.runs) {
        count += static_cast<std::uint64_t>(run.x1 - run.x0 + 1);
      }
      detail::count_votes(g, chunk, by_column.data());
      chunk.clear();
    };
    bool others = false;
    for (int y = y0; y < end; ++y) {
      std::uint64_t* const row_bits = bits.data() + static_cast<std::size_t>(y - y0) * row_words;
      others = detail::foreground_bits(image.row(y), width, row_bits) || others;
      for_each_bit_run(row_bits, row_words, [&](int x0, int x1) {
        if (!chunk.has_room()) {
          flush();
        }
        chunk.add_run(y, x0, x1);
      });
    }
    if (!chunk.empty()) {
      flush();
    }
    other_values[static_cast<std::size_t>(band)] = others ? 1 : 0;
  });
  result.votes.assign(static_cast<std::size_t>(kPlaneWidth) * kPlaneHeight, 0);
  std::vector<std::uint32_t> strongest(kPlaneWidth, 0);
  // The result's columns from the threads' planes, 16 a piece, so that the row-major cells a
  // piece writes share their cache lines with few of another piece's. Each column is summed
  // whole one plane after another, reading each plane's column in order.
  constexpr int kSumColumns = 16;
  pool.run((kPlaneWidth + kSumColumns - 1) / kSumColumns, [&](std::int64_t piece, int) {
    const int first = static_cast<int>(piece) * kSumColumns;
    const int end = std::min(kPlaneWidth, first + kSumColumns);
    for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(end); ++t) {
      std::array<std::uint32_t, kPlaneHeight> sum{};
      for (const std::vector<std::uint32_t>& plane : planes) {
        if (plane.empty()) {
          continue;
        }
        const std::uint32_t* const column = plane.data() + t * kVoteColumn;
        for (std::size_t r = 0; r < sum.size(); ++r) {
          sum[r] += column[r];
        }
      }
      std::uint32_t most = 0;
      for (std::size_t r = 0; r < sum.size(); ++r) {
        result.votes[r * kPlaneWidth + t] = sum[r];
        most = sum[r] > most ? sum[r] : most;
      }
      strongest[t] = most;
    }
  });
  for (const std::uint32_t most : strongest) {
    result.strongest = most > result.strongest ? most : result.strongest;
  }
  for (const std::uint64_t n : white) {
    result.white_pixels += n;
  }
  result.other_values =
      std::any_of(other_values.begin(), other_values.end(), [](char seen) { return seen != 0; });
  return result;
}

int hough_scale_vote(std::uint32_t votes, std::uint32_t strongest) {
  if (strongest == 0) {
    return 0;
  }
  const std::uint64_t scaled = (std::uint64_t{votes} * 255 + strongest / 2) / strongest;
  return static_cast<int>(scaled);
}

Image hough_raw_plane(const HoughVotes& votes) {
  Image plane(kPlaneWidth, kPlaneHeight);
  for (int r = 0; r < kPlaneHeight; ++r) {
    const std::uint32_t* const in = votes.row(r);
    std::uint8_t* const out = plane.row(r);
    for (int t = 0; t < kPlaneWidth; ++t) {
      const std::uint32_t v = in[t];
      out[t] = static_cast<std::uint8_t>(
          votes.strongest <= 255 ? static_cast<int>(v) : hough_scale_vote(v, votes.strongest));
    }
  }
  return plane;
}

}  // namespace binimg
