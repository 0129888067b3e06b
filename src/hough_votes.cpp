#include <algorithm>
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
// whole plane is swept once a chunk, not once a few rows of a sparse image.
using detail::kVoteColumn;
using Chunk = detail::VoteChunk;

// A run of at least kLongRun white pixels x0..x1 of row y. Its votes are counted a block at a
// time (the pixels of the run whose row in a column is one and the same), not pixel by pixel: a
// dense image's rows are a few long runs, each meeting a few hundred rows of a column at most.
struct Run {
  int y, x0, x1;
};
constexpr int kLongRun = 16;

// Gathers the white pixels of rows y to end - 1 of the image, starting at column x, until the
// chunk is full or the rows end; y and x are left where the gathering stopped. Runs of kLongRun
// or more go to `runs` whole instead.
void gather(ConstImageView image, int end, int& y, int& x, Chunk& chunk, std::vector<Run>& runs) {
  chunk.n = 0;
  const int width = image.width();
  for (; y < end; ++y, x = 0) {
    const std::uint8_t* const row = image.row(y);
    while ((x = simd::next_foreground(row, x, width)) < width) {
      int last = x;
      while (last + 1 < width && row[last + 1] == kForeground) {
        ++last;
      }
      if (last - x + 1 >= kLongRun) {
        runs.push_back({y, x, last});
        x = last + 1;
        continue;
      }
      for (; x <= last; ++x) {
        if (chunk.full()) {
          return;
        }
        chunk.add(x, y);
      }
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

// Adds the votes of the runs in column t. Along a run the row is monotonic in x (each product,
// sum and rounding is), so the pixels of one row are one block: from each block's first pixel,
// the last of the same key is looked for where the row's spacing says it lies, then by doubling
// and halving, each pixel's key formed exactly as vote_column forms it.
void vote_runs(const HoughGeometry& g, int t, const std::vector<Run>& runs, std::uint32_t* column) {
  const double c = g.cos(t);
  const double s = g.sin(t);
  const double rows = g.rows_per_pixel();
  const double slope = c * rows;  // rows per pixel along a run
  const double pixels_per_row = slope != 0.0 ? 1.0 / slope : 0.0;
  for (const Run& run : runs) {
    const double y = run.y;
    const auto key = [&](int x) {
      return row_key((static_cast<double>(x) * c + y * s) * rows + 360.0);
    };
    int x = run.x0;
    while (x <= run.x1) {
      const double row = (static_cast<double>(x) * c + y * s) * rows + 360.0;
      const int k = row_key(row);
      // The next boundary's distance in pixels, from the row's place within its cell.
      double ahead = run.x1 - x;
      if (slope > 0.0 && k < kPlaneHeight) {
        ahead = std::min(ahead, ((k < 0 ? -0.5 : k + 0.5) - row) * pixels_per_row);
      } else if (slope < 0.0 && k >= 0) {
        ahead = std::min(
            ahead, ((k == kPlaneHeight ? kPlaneHeight - 0.5 : k - 0.5) - row) * pixels_per_row);
      }
      const int guess = x + static_cast<int>(std::max(ahead, 0.0));
      // lo: the last pixel known to have key k; hi: the first known not to (or past the run).
      int lo = x;
      int hi = run.x1 + 1;
      const bool at_guess = key(guess) == k;
      if (at_guess && (guess == run.x1 || key(guess + 1) != k)) {
        lo = guess;  // the guess was right, as it nearly always is
        hi = guess + 1;
      } else if (at_guess) {
        lo = guess;
        for (int step = 1; lo < run.x1;) {
          const int next = lo + std::min(step, run.x1 - lo);
          if (key(next) != k) {
            hi = next;
            break;
          }
          lo = next;
          step *= 2;
        }
      } else {
        hi = guess;
      }
      while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (key(mid) == k ? lo : hi) = mid;
      }
      column[k < 0 ? kPlaneHeight : static_cast<std::size_t>(k)] +=
          static_cast<std::uint32_t>(lo - x + 1);
      x = lo + 1;
    }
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
    std::vector<Run> runs;
    const int end =
        static_cast<int>(std::min<std::int64_t>(image.height(), (band + 1) * kBandRows));
    int y = static_cast<int>(band * kBandRows);
    int x = 0;
    while (y < end) {
      gather(image, end, y, x, chunk, runs);
      white[static_cast<std::size_t>(worker)] += chunk.n;
      detail::count_votes(g, chunk, by_column.data());
      for (const Run& run : runs) {
        white[static_cast<std::size_t>(worker)] += static_cast<std::uint64_t>(run.x1 - run.x0 + 1);
      }
      for (int t = 0; t < kPlaneWidth && !runs.empty(); ++t) {
        vote_runs(g, t, runs, by_column.data() + static_cast<std::size_t>(t) * kVoteColumn);
      }
      runs.clear();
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
