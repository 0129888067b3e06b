#include <algorithm>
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

// Gathers the white pixels of rows y to end - 1 of the image, starting at column x, until the
// chunk has no room for another run or the rows end; y and x are left where the gathering stopped.
void gather(ConstImageView image, int end, int& y, int& x, Chunk& chunk) {
  chunk.clear();
  const int width = image.width();
  for (; y < end; ++y, x = 0) {
    const std::uint8_t* const row = image.row(y);
    while ((x = simd::next_foreground(row, x, width)) < width) {
      int last = x;
      while (last + 1 < width && row[last + 1] == kForeground) {
        ++last;
      }
      if (!chunk.has_room()) {
        return;
      }
      chunk.add_run(y, x, last);
      x = last + 1;
    }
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

std::size_t counter_of(int key) {
  return key < 0 ? kPlaneHeight : static_cast<std::size_t>(key);
}

// Adds the votes of the runs in column t. Along a run the row is monotonic in x (each product,
// sum and rounding is), so the pixels of one key are one block, and only the blocks' first pixels
// are looked for: each where the line's slope puts it, then confirmed (or moved) by forming the
// keys of it and of the pixel before it exactly as vote_column forms them. The search for a block
// does not wait for the one before, so the processor overlaps them.
void vote_runs(const HoughGeometry& g, int t, const std::vector<detail::VoteRun>& runs,
               std::uint32_t* column) {
  const double c = g.cos(t);
  const double s = g.sin(t);
  const double rows = g.rows_per_pixel();
  const double pixels_per_row = 1.0 / rows;
  const double per_cos = c != 0.0 ? 1.0 / c : 0.0;
  for (const detail::VoteRun& run : runs) {
    const double ys = static_cast<double>(run.y) * s;
    const auto key = [&](int x) {
      return row_key((static_cast<double>(x) * c + ys) * rows + 360.0);
    };
    const int first_key = key(run.x0);
    const int last_key = key(run.x1);
    if (first_key == last_key) {
      column[counter_of(first_key)] += static_cast<std::uint32_t>(run.x1 - run.x0 + 1);
      continue;
    }
    const int step = last_key > first_key ? 1 : -1;
    // k reached: at or past k in the run's direction.
    const auto reached = [&](int x, int k) { return step > 0 ? key(x) >= k : key(x) <= k; };
    const double lo = run.x0 + 1;
    const double hi = run.x1;
    int start = run.x0;
    for (int k = first_key + step;; k += step) {
      // The first pixel of (x0, x1] whose key reaches k, which there is.
      const double edge = step > 0 ? k - 0.5 : k + 0.5;
      const double guess = std::ceil(((edge - 360.0) * pixels_per_row - ys) * per_cos);
      int x = static_cast<int>(std::clamp(guess, lo, hi));
      while (x > run.x0 + 1 && reached(x - 1, k)) {
        --x;
      }
      while (!reached(x, k)) {
        ++x;
      }
      column[counter_of(k - step)] += static_cast<std::uint32_t>(x - start);
      start = x;
      if (k == last_key) {
        break;
      }
    }
    column[counter_of(last_key)] += static_cast<std::uint32_t>(run.x1 + 1 - start);
  }
}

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
  for (int t = first; t < end; ++t) {
    if (wanted != nullptr && !wanted[t]) {
      continue;
    }
    std::uint32_t* const column = by_column + static_cast<std::size_t>(t) * kVoteColumn;
    vote_runs(g, t, chunk.runs, column);
#ifdef BINIMG_SIMD_X86
    if (avx2) {
      vote_column_avx2(g, t, chunk, column);
      continue;
    }
#endif
    vote_column(g, t, chunk, column);
  }
}

}  // namespace

void detail::count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                         const bool* wanted, VoteKernel kernel) {
  count_columns(g, chunk, by_column, wanted, kernel, 0, kPlaneWidth);
}

void detail::count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                         const bool* wanted, Workers& workers) {
  constexpr int kColumnsAPiece = 8;
  workers.run((kPlaneWidth + kColumnsAPiece - 1) / kColumnsAPiece, [&](std::int64_t piece, int) {
    const int first = static_cast<int>(piece) * kColumnsAPiece;
    count_columns(g, chunk, by_column, wanted, VoteKernel::fastest, first,
                  std::min(kPlaneWidth, first + kColumnsAPiece));
  });
}

HoughVotes hough_votes(ConstImageView image) {
  return hough_votes(image, Threads());
}

// Rows are taken in bands, each thread adding the votes of its bands to a plane of its own; the
// counts are whole numbers, so their sum is the same in any order.
HoughVotes hough_votes(ConstImageView image, Threads threads) {
  HoughVotes result{checked_geometry(image), {}, 0, 0};
  const HoughGeometry& g = result.geometry;
  constexpr int kBandRows = 64;
  const std::int64_t bands = (image.height() + kBandRows - 1) / kBandRows;
  const int workers = detail::threads_for(threads, bands);
  constexpr std::size_t kPlaneCells = kPlaneWidth * kVoteColumn;
  std::vector<std::vector<std::uint32_t>> planes(static_cast<std::size_t>(workers));
  std::vector<std::uint64_t> white(static_cast<std::size_t>(workers), 0);
  detail::run_pieces(threads, bands, [&](std::int64_t band, int worker) {
    std::vector<std::uint32_t>& by_column = planes[static_cast<std::size_t>(worker)];
    if (by_column.empty()) {
      by_column.assign(kPlaneCells, 0);
    }
    Chunk chunk;
    const int end =
        static_cast<int>(std::min<std::int64_t>(image.height(), (band + 1) * kBandRows));
    int y = static_cast<int>(band * kBandRows);
    int x = 0;
    while (y < end) {
      gather(image, end, y, x, chunk);
      std::uint64_t& count = white[static_cast<std::size_t>(worker)];
      count += chunk.n;
      for (const detail::VoteRun& run : chunk.runs) {
        count += static_cast<std::uint64_t>(run.x1 - run.x0 + 1);
      }
      detail::count_votes(g, chunk, by_column.data());
    }
  });
  result.votes.assign(static_cast<std::size_t>(kPlaneWidth) * kPlaneHeight, 0);
  std::vector<std::uint32_t> strongest(kPlaneWidth, 0);
  // Each column of the result from the threads' planes, several columns at once.
  detail::run_pieces(threads, kPlaneWidth, [&](std::int64_t column, int) {
    const auto t = static_cast<std::size_t>(column);
    std::uint32_t most = 0;
    for (int r = 0; r < kPlaneHeight; ++r) {
      std::uint32_t v = 0;
      for (const std::vector<std::uint32_t>& plane : planes) {
        v += plane.empty() ? 0 : plane[t * kVoteColumn + static_cast<std::size_t>(r)];
      }
      result.votes[static_cast<std::size_t>(r) * kPlaneWidth + t] = v;
      most = v > most ? v : most;
    }
    strongest[t] = most;
  });
  for (const std::uint32_t most : strongest) {
    result.strongest = most > result.strongest ? most : result.strongest;
  }
  for (const std::uint64_t n : white) {
    result.white_pixels += n;
  }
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
