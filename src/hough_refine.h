// Where a kept peak's segment really lies. A short or thick segment gives a ridge of near-equal
// cells rather than one peak, and which of them is tallest is decided by how its pixels fall on
// the grid, often a degree off: far from the origin that is several pixels of rho. So the line is
// fitted to the pixels themselves and the cell nearest to it taken instead.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "binimg/hough_geometry.h"
#include "binimg/image.h"
#include "parallel.h"

namespace binimg::detail {

struct RefinedCell {
  int theta_index = 0;
  int rho_index = 0;
  // Half the width of the fitted stroke plus half a pixel: how far from its line the pixels of
  // the segment reach.
  double reach = 0;
  // Of the stretch of pixels fitted, in pixels; 0 when none was found or the fitted line lies
  // beyond the plane's rows.
  double length = 0;
  bool fitted = false;  // false: too few pixels to fit, the cell and reach are the given ones
  // The fitted line itself, x c + y s = rho with (c, s) of length 1: the cell's line as given
  // when nothing was fitted.
  double c = 0, s = 0, rho = 0;
};

// A pixel near a line x c + y s = rho, (c, s) of length 1: its place along the line (u, growing
// along (-s, c)) and across it (v, its signed distance), with its coordinates.
struct BandPixel {
  double u, v;
  int x, y;
};

// The pixels of a width x height image within half_width of the line x c + y s = rho for which
// counts(x, y) holds, walked along the axis the line runs closer to, in no particular order.
std::vector<BandPixel> band_pixels(int width, int height, double c, double s, double rho,
                                   double half_width, const std::function<bool(int, int)>& counts);

// A set of an image's pixels as bits, held both ways so that a band is read a word at a time
// whichever way it runs: pixel (x, y) is bit x % 64 of rows[y * row_words + x / 64] and bit
// y % 64 of columns[x * column_words + y / 64].
struct PixelBits {
  const std::uint64_t* rows = nullptr;
  std::size_t row_words = 0;
  const std::uint64_t* columns = nullptr;
  std::size_t column_words = 0;
};

// Calls visit(i) for every set bit i of the bit string `words` from first to last, rising.
template <class Visit>
void for_each_bit(const std::uint64_t* words, int first, int last, Visit visit) {
  if (first > last) {
    return;
  }
  const int first_word = first / 64;
  const int last_word = last / 64;
  for (int w = first_word; w <= last_word; ++w) {
    std::uint64_t bits = words[w];
    if (w == first_word) {
      bits &= ~std::uint64_t{0} << (first % 64);
    }
    if (w == last_word && last % 64 != 63) {
      bits &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
    }
    for (; bits != 0; bits &= bits - 1) {
      visit(w * 64 + std::countr_zero(bits));
    }
  }
}

// The same band as band_pixels, of the pixels in `counts`, in the same order, into `band`.
void band_pixels(int width, int height, double c, double s, double rho, double half_width,
                 const PixelBits& counts, std::vector<BandPixel>& band);

// A stretch of a band walked by one thread: the pixels of consecutive image columns (or rows) in
// walk order, the least and most of their places along the line, and what their bins of place
// count (then where each of those bins starts in the sorted band).
struct BandPiece {
  std::vector<BandPixel> pixels;
  double lo = 0, hi = 0;
  std::size_t first_bin = 0;
  std::vector<std::uint32_t> bins;
};

// What the fits of one peak search reuse from one peak to the next, so that a band's memory is
// not taken afresh, page by page, for every peak.
struct FitWork {
  std::vector<BandPixel> band;
  std::vector<int> bins;
  // What sorting the band by its pixels' places along the line takes.
  std::vector<std::uint32_t> starts;
  std::vector<std::pair<double, std::uint32_t>> order;
  std::vector<BandPixel> sorted;
  // The band's pieces when it is walked and sorted on several threads.
  std::vector<BandPiece> pieces;
  std::vector<std::uint32_t> bin_starts;
};

// What a pixel near a line is worth against a pixel of length along it, where the stretch of a
// stroke is told from the noise about it: a thin dashed stroke gives about 0.6 pixels per pixel
// of length, 3 % noise over the band about 0.2.
inline constexpr double kStretchCost = 0.35;

// How far from a kept line's fitted line the pixels of its stroke lie: at least 1.5 pixels (a
// thin stroke's line a little off), out to the stroke's edge for a wider one, but no further
// than 2.5 pixels, so that a parallel stroke a few pixels away keeps its own.
inline double stroke_reach(double fitted_reach) {
  constexpr double kExplainedPixels = 1.5;
  constexpr double kMostExplained = 2.5;
  return std::max(kExplainedPixels, std::min(fitted_reach, kMostExplained));
}

// Sorts a band (not empty) by u as std::sort does, which the fit's sums hang on (their order
// among pixels of one u). Where no two pixels share a u the sorted order is the only one, so it
// is found in time proportional to the band: the pixels counted into unit bins of u, placed bin by
// bin, and each bin (a few pixels) sorted by insertion. Should two pixels share a u, the band is
// sorted by std::sort as it was walked after all.
void sort_by_u(std::vector<BandPixel>& band, FitWork& work);

// The band of band_pixels sorted as sort_by_u sorts it, into work.band, with its pixels counted
// into unit bins of u from `origin`, the floor of the least u, into work.bins; false when the
// band is empty. With more than one of `workers` the band is walked, counted and sorted a stretch
// of the image a piece; the band and its counts are the same to the last bit.
bool sorted_band_pixels(int width, int height, double c, double s, double rho, double half_width,
                        const PixelBits& counts, FitWork& work, Workers& workers, double& origin);

// Fits a line to the pixels near the line of cell (t, r) that are in `counts` (the foreground
// pixels no stronger line explains), along the densest stretch of them, and returns
// the cell nearest to that line at the stretch's centre. Falls back to (t, r) when too few pixels
// support a fit or the fit strays from (t, r) further than a ridge reaches. Its bands are
// sorted_band_pixels' on `workers`, and the fit's sums are taken in their sorted order, so the
// result does not depend on the workers. std::bad_alloc when a band's memory cannot be had.
RefinedCell refine_peak(const HoughGeometry& g, int t, int r, const PixelBits& counts,
                        FitWork& work, Workers& workers);

}  // namespace binimg::detail
