// The forward Hough transform for straight lines: the vote plane of a binary image in the
// suite's theta-rho geometry (hough_geometry.h), its peaks, and its 8-bit planes.
//
// hough_votes(image):
//   - every pixel of exactly 255 votes, in every column t, for the row nearest to
//     x cos(theta) + y sin(theta) (HoughGeometry::row_of); votes beyond the 720 rows are dropped;
//   - votes are 32-bit counts; the plane is kPlaneHeight rows of kPlaneWidth, [r][t];
//   - the foreground pixels are also kept as bits (an eighth of the image's bytes) for the peak
//     search;
//   - whether any pixel is neither 0 nor 255 is told (other_values), found in the same read of
//     the image, the same for every thread count: a caller that has not checked its pixels learns
//     from it whether the votes counted a 0/255 picture's whole foreground;
//   - refuses, with binimg::Error, an empty image ("hough_votes: the image is empty") and one of
//     2^32 pixels or more, whose counts a 32-bit cell might not hold ("hough_votes: image W x H
//     is too large"); std::bad_alloc when the memory cannot be had.
//
// hough_peak_plane(image, votes): the peaks-only plane, one cell per straight segment ideally,
// every other cell 0. Cells are found in three steps:
//   1. candidates: local maxima of at least 10 votes, no cell within 1 column and 1 row of them
//      (3 x 3) having more votes and none of those before them in scan order as many; columns
//      wrap at 180 degrees (column 359 meets column 0 at row 720 - r);
//   2. taking the candidates from the strongest down, one is judged by its own votes (from
//      pixels that no line kept so far explains): at least 10, at least half of its votes, and
//      at least m + 6 sqrt(m) + 6, m being what the unexplained pixels, spread evenly over the
//      image, would give a cell of its size (its pixel count, or half its line's length in the
//      image times the rows' spacing where that is more);
//   3. a line is fitted to the unexplained pixels within 3.5 pixels of a passing candidate's line
//      (more where rows lie further apart), along their densest stretch; the cell kept is the one
//      nearest to the fitted line at the stretch's centre (the candidate itself when the fit
//      moves more than 8 degrees). A stretch under 20 pixels, or a fitted line beyond the plane's
//      rows, keeps nothing. The kept line explains the foreground pixels within 1.5 pixels of the
//      fitted line, out to the stroke's edge for a wider stroke (at most 2.5 pixels), and within
//      one row's spacing where rows lie further apart. Then the cell within 3 columns and 5 rows
//      of the kept one with the most own votes is judged as a partner: at least 50 own votes
//      and above chance as in 2, then fitted and kept as in 3.
//   The scan stops at kMostKeptLines (100) kept cells; a cell kept twice is written once. Each kept
//   line is also given as fitted (HoughLine), the lines ordered by the pixels they explain, most
//   first (ties in the order kept). A kept cell is written as its votes scaled so that the
//   strongest kept cell is 255 (rounded half up), but never below 11, the least that
//   hough_list_peaks lists: a weak segment beside a strong one is still listed, its written value
//   then no longer in proportion to its votes. `votes` must be hough_votes(image); refuses, with
//   binimg::Error, votes of another image size
//   ("hough_peak_plane: votes of W x H, image of W x H"). The image is not changed.
//
// hough_raw_plane(votes): every cell, scaled so that the strongest is 255 when it is above 255,
// unscaled otherwise.
//
// Both planes are 360 x 720 images (width theta, height rho), ready for hough_list_peaks and
// hough_draw_lines (binimg/hough_lines.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binimg/export.h"
#include "binimg/hough_geometry.h"
#include "binimg/image.h"
#include "binimg/peak.h"
#include "binimg/threads.h"

namespace binimg {

struct HoughVotes {
  HoughGeometry geometry;
  // kPlaneHeight x kPlaneWidth counts, row r at [r * kPlaneWidth].
  std::vector<std::uint32_t> votes;
  std::uint64_t white_pixels = 0;
  std::uint32_t strongest = 0;
  // The image's foreground pixels (exactly 255) as bits, found by the same pass as the votes, a
  // band of 64 rows a vector: pixel (x, y) is bit x % 64 of
  // foreground_bands[y / 64][(y % 64) * ((width + 63) / 64) + x / 64]. The peak search starts from
  // them rather than read the image again; where they are missing (votes made otherwise) it reads
  // the image.
  std::vector<std::vector<std::uint64_t>> foreground_bands;
  // Whether some pixel of the image is neither 0 nor 255 (such pixels cast no vote).
  bool other_values = false;

  std::uint32_t at(int t, int r) const noexcept {
    return votes[static_cast<std::size_t>(r) * kPlaneWidth + static_cast<std::size_t>(t)];
  }
  const std::uint32_t* row(int r) const noexcept {
    return votes.data() + static_cast<std::size_t>(r) * kPlaneWidth;
  }
};

BINIMG_API HoughVotes hough_votes(ConstImageView image);
// The same votes counted on that many threads (binimg/threads.h): bands of rows, one plane of
// counts a thread (about 1 MB), summed at the end.
BINIMG_API HoughVotes hough_votes(ConstImageView image, Threads threads);

// A line kept by the peak search, as fitted to its pixels: x cos(theta) + y sin(theta) = rho in
// the image's pixels (x the column, y the row, origin top left), theta in [0, pi) radians with
// the full-precision pi, rho of either sign. A line whose pixels were too few to fit is its cell's
// line.
// The peak search stops once it has kept this many cells.
inline constexpr std::size_t kMostKeptLines = 100;

struct HoughLine {
  int rho_index = 0;  // the cell written for it
  int theta_index = 0;
  double rho = 0;
  double theta = 0;
  // How far from the line its stroke's pixels reach: half the stroke's width plus half a pixel.
  double reach = 0;
  // The foreground pixels it explains: those near it that no line kept before it explains.
  std::uint64_t pixels = 0;
};

struct HoughPeakPlane {
  Image plane;  // 360 x 720
  // The cells written, in the order they were kept (each partner after its line), each with
  // its own votes (not the scaled value).
  std::vector<Peak> kept;
  // Every kept line, the one that explains the most pixels first.
  std::vector<HoughLine> lines;
};

BINIMG_API HoughPeakPlane hough_peak_plane(ConstImageView image, const HoughVotes& votes);
// The same peaks on that many threads (binimg/threads.h): the candidates are found a few rows of
// the plane a thread, a cell's area a stretch of its strip a thread, and the pixels that a kept
// line explains a band of rows a thread, their votes taken away a few columns a thread; the fits,
// one candidate after another, stay on the calling thread. The plane, the kept cells, the lines
// and their order are the same bytes for every count.
BINIMG_API HoughPeakPlane hough_peak_plane(ConstImageView image, const HoughVotes& votes,
                                           Threads threads);
BINIMG_API Image hough_raw_plane(const HoughVotes& votes);

// votes scaled so that `strongest` becomes 255, rounded half up; 0 when strongest is 0.
BINIMG_API int hough_scale_vote(std::uint32_t votes, std::uint32_t strongest);

// Whether cell (t, r) is a local maximum in a 5 x 5 neighbourhood, with the wrap and the scan
// order's tie rule of hough_peak_plane's first step (which looks at 3 x 3).
BINIMG_API bool hough_is_local_maximum(const HoughVotes& votes, int t, int r);

}  // namespace binimg
