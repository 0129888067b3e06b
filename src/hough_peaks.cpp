// The peaks of the vote plane. Besides the cell of its line, every straight segment leaves many
// smaller local maxima: its spread over the neighbouring angles and rows (rippled by the pixel
// grid), the crossings of its spread with other segments' spreads, and chance alignments of
// noise pixels. They are told apart in two stages: a 3 x 3 neighbourhood test, then, strongest
// first, what each maximum's own pixels (those no stronger kept line explains) support; a kept
// maximum is then placed where the line fitted to those pixels lies (hough_refine.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_lines.h"
#include "hough_internal.h"
#include "hough_refine.h"
#include "large_block.h"
#include "parallel.h"
#include "simd.h"

namespace binimg {

namespace {

constexpr int kThetaRadius = 2;
constexpr int kRhoRadius = 2;
// The maxima judged: a smaller window than hough_is_local_maximum's 5 x 5, so that a parallel
// stroke a few rows from a stronger one is a candidate of its own; what its pixels explain tells it
// from the stronger one's spread.
constexpr int kCandidateTheta = 1;
constexpr int kCandidateRho = 1;
constexpr std::uint32_t kMinVotes = 10;
constexpr double kChanceSigmas = 6.0;
constexpr double kChanceMargin = 6.0;
// A maximum whose own pixels lie along less than this is a crossing of strokes or the corner of
// a segment cut by the image's edge, not a line of its own.
constexpr double kShortestStretch = 20.0;
// How far beside a kept line a parallel partner is looked for.
constexpr int kBesideColumns = 3;
constexpr int kBesideRows = 5;
// What a partner's own pixels must give at least: the least of a real stroke beside a kept one,
// above the crumbs that a kept line's explaining leaves at its edges.
constexpr std::uint32_t kPartnerVotes = 50;
// The cell at column t + dt, row r + dr, with theta wrapping at 180 degrees; false beyond the
// rows.
bool neighbour(int t, int r, int dt, int dr, int& nt, int& nr) {
  nt = t + dt;
  nr = r + dr;
  if (nt < 0 || nt >= kPlaneWidth) {
    nt = nt < 0 ? nt + kPlaneWidth : nt - kPlaneWidth;
    nr = kPlaneHeight - nr;
  }
  return nr >= 0 && nr < kPlaneHeight;
}

// The index range first..last within 0..n-1 covering the values a..b, with one to spare at each
// end against rounding; empty (first > last) when it misses.
void cover(double a, double b, int n, int& first, int& last) {
  first = 0;
  last = -1;
  if (!(a <= b)) {
    return;
  }
  const double lo = std::floor(a) - 1.0;
  const double hi = std::floor(b) + 1.0;
  if (lo > n - 1.0 || hi < 0.0) {
    return;
  }
  first = lo <= 0.0 ? 0 : static_cast<int>(lo);
  last = hi >= n - 1.0 ? n - 1 : static_cast<int>(hi);
}

// A 64 x 64 block of bits turned about its diagonal: bit j of block[i] becomes bit i of block[j]
// (the halves, then the quarters, ... of the block swapped in place).
void transpose_bits(std::array<std::uint64_t, 64>& block) {
  std::uint64_t mask = 0x00000000FFFFFFFFULL;
  for (std::size_t j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    for (std::size_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const std::uint64_t swap = ((block[k] >> j) ^ block[k | j]) & mask;
      block[k] ^= swap << j;
      block[k | j] ^= swap;
    }
  }
}

// The foreground pixels (exactly 255) that no kept line explains yet, as bits both ways
// (detail::PixelBits): what the fits count and what a kept line's explaining walks, a word of the
// image at a time.
class Pixels {
 public:
  // The bits are made 64 rows a piece on `workers`, in fresh zeroed pages (first faulted in a
  // piece a thread): the row bits copied
  // from the votes' (or, where the votes have none, found in the image); only the 64 x 64 blocks
  // that hold a foreground pixel (few of a sparse image's) are turned into the column bits.
  Pixels(ConstImageView image, const HoughVotes& votes, detail::Workers& workers)
      : width_(image.width()),
        height_(image.height()),
        row_words_((static_cast<std::size_t>(width_) + 63) / 64),
        column_words_((static_cast<std::size_t>(height_) + 63) / 64),
        row_block_(row_words_ * static_cast<std::size_t>(height_) * sizeof(std::uint64_t)),
        column_block_(column_words_ * static_cast<std::size_t>(width_) * sizeof(std::uint64_t)),
        rows_(static_cast<std::uint64_t*>(row_block_.data())),
        columns_(static_cast<std::uint64_t*>(column_block_.data())) {
    const std::size_t row_pieces = row_block_.pieces();
    workers.run(static_cast<std::int64_t>(row_pieces + column_block_.pieces()),
                [&](std::int64_t piece, int) {
                  const auto i = static_cast<std::size_t>(piece);
                  if (i < row_pieces) {
                    row_block_.touch(i);
                  } else {
                    column_block_.touch(i - row_pieces);
                  }
                });
    const bool voted = votes.foreground_bands.size() == column_words_;
    workers.run(static_cast<std::int64_t>(column_words_), [&](std::int64_t band, int) {
      const int y0 = static_cast<int>(band) * 64;
      const int rows_here = std::min(64, height_ - y0);
      // Whether block w of the band holds a foreground pixel: bit w % 64 of any[w / 64].
      std::vector<std::uint64_t> any((row_words_ + 63) / 64, 0);
      const std::size_t band_words = static_cast<std::size_t>(rows_here) * row_words_;
      if (voted && votes.foreground_bands[static_cast<std::size_t>(band)].size() == band_words) {
        const std::uint64_t* const from =
            votes.foreground_bands[static_cast<std::size_t>(band)].data();
        std::uint64_t* const to = rows_ + static_cast<std::size_t>(y0) * row_words_;
        std::copy(from, from + band_words, to);
        for (std::size_t w = 0; w < row_words_; ++w) {
          std::uint64_t seen = 0;
          for (std::size_t i = w; i < band_words; i += row_words_) {
            seen |= from[i];
          }
          any[w / 64] |= std::uint64_t{seen != 0} << (w % 64);
        }
      } else {
        for (int y = y0; y < y0 + rows_here; ++y) {
          std::uint64_t* const bits = rows_ + static_cast<std::size_t>(y) * row_words_;
          detail::foreground_bits(image.row(y), width_, bits);
          for (std::size_t w = 0; w < row_words_; ++w) {
            any[w / 64] |= std::uint64_t{bits[w] != 0} << (w % 64);
          }
        }
      }
      std::array<std::uint64_t, 64> block{};
      for (std::size_t w = 0; w < row_words_; ++w) {
        if (((any[w / 64] >> (w % 64)) & 1) == 0) {
          continue;
        }
        for (int i = 0; i < 64; ++i) {
          block[static_cast<std::size_t>(i)] =
              i < rows_here ? rows_[static_cast<std::size_t>(y0 + i) * row_words_ + w] : 0;
        }
        transpose_bits(block);
        const int x0 = static_cast<int>(w) * 64;
        for (int j = 0; j < 64 && x0 + j < width_; ++j) {
          columns_[static_cast<std::size_t>(x0 + j) * column_words_ +
                   static_cast<std::size_t>(band)] = block[static_cast<std::size_t>(j)];
        }
      }
    });
  }

  int height() const noexcept { return height_; }
  detail::PixelBits bits() const noexcept { return {rows_, row_words_, columns_, column_words_}; }
  const std::uint64_t* row(int y) const noexcept {
    return rows_ + static_cast<std::size_t>(y) * row_words_;
  }
  void explain(int x, int y) noexcept {
    rows_[static_cast<std::size_t>(y) * row_words_ + static_cast<std::size_t>(x) / 64] &=
        ~(std::uint64_t{1} << (x % 64));
    columns_[static_cast<std::size_t>(x) * column_words_ + static_cast<std::size_t>(y) / 64] &=
        ~(std::uint64_t{1} << (y % 64));
  }

 private:
  int width_;
  int height_;
  std::size_t row_words_;
  std::size_t column_words_;
  detail::ZeroedPages row_block_;
  detail::ZeroedPages column_block_;
  std::uint64_t* rows_;
  std::uint64_t* columns_;
};

// Calls visit(line, first, last) for the runs of pixels of the image whose nearest row in column
// t can be one of rows r_lo..r_hi, for the lines line_lo to line_hi - 1 of the strip: the strip
// around those rows' lines, walked along the axis the lines run closer to. A run is pixels
// first..last of image column `line` (45 to 135 degrees) or of image row `line` (otherwise), with
// one pixel to spare at each end against rounding; visit itself tells the exact row.
template <class Visit>
void for_each_strip_run(const HoughGeometry& g, int t, int r_lo, int r_hi, int line_lo, int line_hi,
                        Visit visit) {
  const double s = g.sin(t);
  const double c = g.cos(t);
  const double rho_lo = ((r_lo - 0.5 - 360.0) * g.rho_limit()) / 360.0;
  const double rho_hi = ((r_hi + 0.5 - 360.0) * g.rho_limit()) / 360.0;
  int first = 0;
  int last = -1;
  if (hough_steps_along_columns(t)) {
    for (int x = line_lo; x < line_hi; ++x) {
      cover((rho_lo - x * c) / s, (rho_hi - x * c) / s, g.height(), first, last);
      if (first <= last) {
        visit(x, first, last);
      }
    }
  } else {
    for (int y = line_lo; y < line_hi; ++y) {
      const double x1 = (rho_lo - y * s) / c;
      const double x2 = (rho_hi - y * s) / c;
      cover(std::min(x1, x2), std::max(x1, x2), g.width(), first, last);
      if (first <= last) {
        visit(y, first, last);
      }
    }
  }
}

// Calls visit(x, y) for every unexplained foreground pixel of rows y0 to y1 - 1 at distances
// rho_lo..rho_hi in column t (with a pixel to spare at each end of a run), walked row by row of
// the image whatever the angle, each row's from left to right.
template <class Visit>
void for_each_unexplained_in_band(const Pixels& pixels, const HoughGeometry& g, int t,
                                  double rho_lo, double rho_hi, int y0, int y1, Visit visit) {
  const double s = g.sin(t);
  const double c = g.cos(t);
  for (int y = y0; y < y1; ++y) {
    int first = 0;
    int last = -1;
    if (c != 0.0) {
      const double x1 = (rho_lo - y * s) / c;
      const double x2 = (rho_hi - y * s) / c;
      cover(std::min(x1, x2), std::max(x1, x2), g.width(), first, last);
    } else if (rho_lo <= y * s && y * s <= rho_hi) {
      last = g.width() - 1;
    }
    detail::for_each_bit(pixels.row(y), first, last, [&](int x) { visit(x, y); });
  }
}

// The number of pixels of the image, of any value, whose nearest row in column t is r. Along a
// run of the strip the distance only grows (or only falls), so those pixels are one unbroken
// stretch of it: only its ends are looked for. The strip's lines are shared out on `workers`.
std::uint64_t cell_area(const HoughGeometry& g, int t, int r, detail::Workers& workers) {
  const bool along_columns = hough_steps_along_columns(t);
  const auto in_cell = [&](int line, int i) {
    return (along_columns ? g.row_of(line, i, t) : g.row_of(i, line, t)) == r;
  };
  const int lines = along_columns ? g.width() : g.height();
  constexpr int kPieces = 16;
  std::array<std::uint64_t, kPieces> areas{};
  const detail::Split split{lines, kPieces};
  workers.run(kPieces, [&](std::int64_t piece, int) {
    std::uint64_t area = 0;
    for_each_strip_run(g, t, r, r, static_cast<int>(split.begin(piece)),
                       static_cast<int>(split.begin(piece + 1)),
                       [&](int line, int first, int last) {
                         while (first <= last && !in_cell(line, first)) {
                           ++first;
                         }
                         while (last >= first && !in_cell(line, last)) {
                           --last;
                         }
                         if (first <= last) {
                           area += static_cast<std::uint64_t>(last - first + 1);
                         }
                       });
    areas[static_cast<std::size_t>(piece)] = area;
  });
  std::uint64_t area = 0;
  for (const std::uint64_t a : areas) {
    area += a;
  }
  return area;
}

// What the foreground pixels that no kept line explains yet vote: the votes less those of the
// pixels explained, which are counted as the plane was (a chunk at a time, column by column).
// Only the columns where maxima are still to be judged are counted.
class Unexplained {
 public:
  Unexplained(const HoughVotes& votes, detail::Workers& workers)
      : votes_(votes),
        workers_(workers),
        taken_(kPlaneWidth * detail::kVoteColumn, 0),
        pending_{},
        pixels_(votes.white_pixels) {}

  // A maximum in column t is yet to be judged, or is being judged now; judged(t) when it has
  // been taken up.
  void add_pending(int t) noexcept { ++pending_[static_cast<std::size_t>(t)]; }
  void judged(int t) noexcept { --pending_[static_cast<std::size_t>(t)]; }

  std::uint32_t at(int t, int r) const noexcept {
    return votes_.at(t, r) -
           taken_[static_cast<std::size_t>(t) * detail::kVoteColumn + static_cast<std::size_t>(r)];
  }
  std::uint64_t pixels() const noexcept { return pixels_; }
  // Pixels x0..x1 of row y are explained now; their votes are taken away at flush().
  void take_away(const detail::VoteRun& run) {
    pixels_ -= static_cast<std::uint64_t>(run.x1 - run.x0 + 1);
    if (used_ == 0 || !chunks_[used_ - 1].has_room()) {
      if (used_ == chunks_.size()) {
        chunks_.emplace_back();
      }
      chunks_[used_++].clear();
    }
    chunks_[used_ - 1].add_run(run.y, run.x0, run.x1);
  }
  // All the chunks at once, so that the workers are called on once a kept line.
  void flush() {
    if (used_ == 0) {
      return;
    }
    std::array<bool, kPlaneWidth> wanted{};
    for (std::size_t t = 0; t < wanted.size(); ++t) {
      wanted[t] = pending_[t] > 0;
    }
    detail::count_votes(votes_.geometry, std::span(chunks_.data(), used_), taken_.data(),
                        wanted.data(), workers_);
    used_ = 0;
  }

 private:
  const HoughVotes& votes_;
  detail::Workers& workers_;
  std::vector<std::uint32_t> taken_;
  std::array<int, kPlaneWidth> pending_;
  std::vector<detail::VoteChunk> chunks_;
  std::size_t used_ = 0;
  std::uint64_t pixels_;
};

// The runs of pixels that one kept line explains, gathered a band of 64 rows a piece.
using ExplainedRuns = std::vector<std::vector<detail::VoteRun>>;

// Marks the foreground pixels near a kept line as explained, taking their votes away: those
// within the stroke's reach of the line fitted to them (or a row's spacing, where rows lie
// further apart), found in the band of the line's cell widened by how far the two lines can part
// within the image. Returns how many it explains. The rows are shared out on `workers` 64 at a
// time, so that each thread's bits (both ways) are its own.
std::uint64_t explain(const HoughGeometry& g, Pixels& pixels, Unexplained& unexplained,
                      const detail::RefinedCell& line, detail::Workers& workers,
                      ExplainedRuns& runs) {
  const double step = g.rho_step();
  const double reach = std::max(step, detail::stroke_reach(line.reach));
  const int t = line.theta_index;
  const double rho_r = ((line.rho_index - 360.0) * g.rho_limit()) / 360.0;
  // Half a row, and a quarter of a degree over the image's extent.
  const double parting = line.fitted ? step / 2 + (g.width() + g.height()) * 0.0045 + 0.5 : 0.0;
  const std::int64_t bands = (g.height() + 63) / 64;
  runs.resize(static_cast<std::size_t>(bands));
  detail::run_allocating(workers, bands, [&](std::int64_t band, int) {
    std::vector<detail::VoteRun>& out = runs[static_cast<std::size_t>(band)];
    out.clear();
    const int y0 = static_cast<int>(band) * 64;
    for_each_unexplained_in_band(
        pixels, g, t, rho_r - reach - parting, rho_r + reach + parting, y0,
        std::min(g.height(), y0 + 64), [&](int x, int y) {
          if (std::fabs(x * line.c + y * line.s - line.rho) > reach) {
            return;
          }
          pixels.explain(x, y);
          if (!out.empty() && out.back().y == y && out.back().x1 + 1 == x) {
            ++out.back().x1;
          } else {
            out.push_back({y, x, x});
          }
        });
  });
  std::uint64_t explained = 0;
  for (const std::vector<detail::VoteRun>& band : runs) {
    for (const detail::VoteRun& run : band) {
      unexplained.take_away(run);
      explained += static_cast<std::uint64_t>(run.x1 - run.x0 + 1);
    }
  }
  unexplained.flush();
  return explained;
}

// The kept line as fitted, its normal folded into [0, pi).
HoughLine fitted_line(const detail::RefinedCell& cell, std::uint64_t pixels) {
  constexpr double kPi = 3.14159265358979323846;
  double theta = std::atan2(cell.s, cell.c);
  double rho = cell.rho;
  if (theta < 0.0) {
    theta += kPi;
    rho = -rho;
  }
  if (theta >= kPi) {
    theta -= kPi;
    rho = -rho;
  }
  return {cell.rho_index, cell.theta_index, rho, theta, cell.reach, pixels};
}

// The length of the line of cell (t, r) within the image's rectangle, 0 when it misses.
double chord_length(const HoughGeometry& g, int t, int r) {
  const double c = g.cos(t);
  const double s = g.sin(t);
  const double rho = g.rho(r);
  // The line is (rho c, rho s) + u (-s, c); clip u to the rectangle.
  double lo = -1e300;
  double hi = 1e300;
  const auto clip = [&](double p0, double d, double limit) {
    if (std::fabs(d) < 1e-12) {
      if (p0 < 0.0 || p0 > limit) {
        hi = lo - 1.0;
      }
      return;
    }
    const double a = (0.0 - p0) / d;
    const double b = (limit - p0) / d;
    lo = std::max(lo, std::min(a, b));
    hi = std::min(hi, std::max(a, b));
  };
  clip(rho * c, -s, g.width());
  clip(rho * s, c, g.height());
  return hi > lo ? hi - lo : 0.0;
}

// Writes the kept cells into the plane: scaled so that the strongest is 255, and never below
// what hough_list_peaks lists, so that a short segment beside a long one is not lost to the 8 bits.
// Two fitted lines may land on one cell; it keeps the larger value, so the strongest stays 255. A
// fitted cell can hold no votes of its own (its pixels voted for neighbouring rows): it counts as
// one vote, so a plane whose only kept cells are such still has its strongest at 255.
void write_kept(HoughPeakPlane& result) {
  std::uint32_t strongest = 0;
  for (const Peak& c : result.kept) {
    strongest = std::max({strongest, static_cast<std::uint32_t>(c.votes), std::uint32_t{1}});
  }
  for (const Peak& c : result.kept) {
    const int value =
        std::max(kPeakThreshold + 1,
                 hough_scale_vote(std::max(static_cast<std::uint32_t>(c.votes), std::uint32_t{1}),
                                  strongest));
    std::uint8_t& cell = result.plane[c.rho_index][c.theta_index];
    cell = std::max(cell, static_cast<std::uint8_t>(value));
  }
}

// Whether no cell within theta_radius columns and rho_radius rows has more votes, nor one before
// it in scan order as many.
bool is_maximum_within(const HoughVotes& votes, int t, int r, int theta_radius, int rho_radius) {
  const std::uint32_t v = votes.at(t, r);
  for (int dr = -rho_radius; dr <= rho_radius; ++dr) {
    for (int dt = -theta_radius; dt <= theta_radius; ++dt) {
      int nt = 0;
      int nr = 0;
      if ((dt == 0 && dr == 0) || !neighbour(t, r, dt, dr, nt, nr)) {
        continue;
      }
      const std::uint32_t n = votes.at(nt, nr);
      const bool earlier = nr < r || (nr == r && nt < t);
      if (n > v || (n == v && earlier)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool hough_is_local_maximum(const HoughVotes& votes, int t, int r) {
  return is_maximum_within(votes, t, r, kThetaRadius, kRhoRadius);
}

namespace {

// Step 1: the candidates, local maxima of at least kMinVotes in a 3 x 3 window, strongest first
// (equal votes in scan order). The plane's rows are looked through a few at a time on `workers`,
// their maxima put together in scan order.
std::vector<Peak> candidate_maxima(const HoughVotes& votes, detail::Workers& workers) {
  constexpr int kRowsAPiece = 16;
  constexpr int kPieces = (kPlaneHeight + kRowsAPiece - 1) / kRowsAPiece;
  std::vector<std::vector<Peak>> found(kPieces);
  detail::run_allocating(workers, kPieces, [&](std::int64_t piece, int) {
    std::vector<Peak>& maxima = found[static_cast<std::size_t>(piece)];
    const int r0 = static_cast<int>(piece) * kRowsAPiece;
    for (int r = r0; r < std::min(kPlaneHeight, r0 + kRowsAPiece); ++r) {
      for (int t = 0; t < kPlaneWidth; ++t) {
        if (votes.at(t, r) >= kMinVotes &&
            is_maximum_within(votes, t, r, kCandidateTheta, kCandidateRho)) {
          maxima.push_back({r, t, votes.at(t, r)});
        }
      }
    }
  });
  std::vector<Peak> maxima;
  for (const std::vector<Peak>& piece : found) {
    maxima.insert(maxima.end(), piece.begin(), piece.end());
  }
  std::stable_sort(maxima.begin(), maxima.end(),
                   [](const Peak& a, const Peak& b) { return a.votes > b.votes; });
  return maxima;
}

// Steps 2 and 3: the candidates judged strongest first by their own votes, each passing one
// fitted and kept with its pixels explained, then the best cell beside it judged as a partner.
class PeakSearch {
 public:
  PeakSearch(ConstImageView image, const HoughVotes& votes, const std::vector<Peak>& maxima,
             detail::Workers& workers)
      : g_(votes.geometry),
        votes_(votes),
        pixels_(image, votes, workers),
        unexplained_(votes, workers),
        workers_(workers),
        image_area_(static_cast<double>(g_.width()) * g_.height()) {
    // Any maximum may be kept, however weak against the strongest (the written value is raised
    // to what hough_list_peaks lists), so every column with one follows what kept lines explain.
    // Columns near a maximum too, where a partner beside a kept line is looked for.
    for (const Peak& m : maxima) {
      unexplained_.add_pending(m.theta_index);
      for (int dt = -kBesideColumns; dt <= kBesideColumns; ++dt) {
        const int nt = m.theta_index + dt;
        if (nt >= 0 && nt < kPlaneWidth) {
          unexplained_.add_pending(nt);
        }
      }
    }
  }

  // Judges candidate m, keeping its line (and a partner's) when its own votes pass.
  void judge(const Peak& m) {
    unexplained_.judged(m.theta_index);
    if (full()) {
      return;
    }
    // Its own votes: those of pixels that no stronger kept line explains.
    const std::uint32_t own = unexplained_.at(m.theta_index, m.rho_index);
    if (own < kMinVotes || std::int64_t{own} * 2 < m.votes ||
        !above_chance(m.theta_index, m.rho_index, own)) {
      return;
    }
    detail::RefinedCell cell;
    if (keep(m.theta_index, m.rho_index, cell) && !full()) {
      keep_partner(cell);
    }
  }

  bool full() const noexcept { return result_.kept.size() >= kMostKeptLines; }
  HoughPeakPlane& result() noexcept { return result_; }

 private:
  // Whether own votes at (t, r) stand above what the unexplained pixels, spread evenly, would
  // give the cell. Its area is about its line's chord times the rows' spacing: a quick look
  // first, as most maxima of a noisy image are chance.
  bool above_chance(int t, int r, std::uint32_t own) const {
    const double density = static_cast<double>(unexplained_.pixels()) / image_area_;
    const auto level = [&](double area) {
      const double chance = area * density;
      return chance + kChanceSigmas * std::sqrt(chance) + kChanceMargin;
    };
    return own >= level(0.5 * chord_length(g_, t, r) * g_.rho_step()) &&
           own >= level(static_cast<double>(cell_area(g_, t, r, workers_)));
  }

  // Keeps the line of cell (t, r) where its pixels say the segment lies, which a ridge's tallest
  // cell need not be, and explains its pixels; false when they lie along too short a stretch.
  bool keep(int t, int r, detail::RefinedCell& cell) {
    cell = detail::refine_peak(g_, t, r, pixels_.bits(), fit_work_, workers_);
    if (cell.length < kShortestStretch) {
      return false;
    }
    const Peak line{cell.rho_index, cell.theta_index, votes_.at(cell.theta_index, cell.rho_index)};
    const bool again = std::any_of(result_.kept.begin(), result_.kept.end(), [&](const Peak& k) {
      return k.rho_index == line.rho_index && k.theta_index == line.theta_index;
    });
    if (!again) {
      result_.kept.push_back(line);
    }
    result_.lines.push_back(
        fitted_line(cell, explain(g_, pixels_, unexplained_, cell, workers_, explained_runs_)));
    return true;
  }

  // A parallel stroke a few pixels away lies on the kept one's ridge, rarely a maximum of its
  // own: with the kept line's pixels explained, the best cell beside it is judged by what is
  // left.
  void keep_partner(const detail::RefinedCell& kept) {
    const int t0 = kept.theta_index;
    const int r0 = kept.rho_index;
    int best_t = -1;
    int best_r = -1;
    std::uint32_t best = 0;
    for (int nt = std::max(0, t0 - kBesideColumns);
         nt <= std::min(kPlaneWidth - 1, t0 + kBesideColumns); ++nt) {
      for (int nr = std::max(0, r0 - kBesideRows);
           nr <= std::min(kPlaneHeight - 1, r0 + kBesideRows); ++nr) {
        const std::uint32_t left = unexplained_.at(nt, nr);
        if (left > best) {
          best = left;
          best_t = nt;
          best_r = nr;
        }
      }
    }
    detail::RefinedCell partner;
    if (best >= kPartnerVotes && above_chance(best_t, best_r, best)) {
      keep(best_t, best_r, partner);
    }
  }

  const HoughGeometry& g_;
  const HoughVotes& votes_;
  Pixels pixels_;
  Unexplained unexplained_;
  detail::FitWork fit_work_;
  detail::Workers& workers_;
  ExplainedRuns explained_runs_;
  const double image_area_;
  HoughPeakPlane result_{Image(kPlaneWidth, kPlaneHeight), {}, {}};
};

}  // namespace

HoughPeakPlane hough_peak_plane(ConstImageView image, const HoughVotes& votes) {
  return hough_peak_plane(image, votes, Threads());
}

// On several threads, the pixels that each kept line explains are found a band of rows a thread
// and their votes taken away a few columns a thread, on workers kept for the call; the search
// itself, one candidate after another, stays in this thread.
HoughPeakPlane hough_peak_plane(ConstImageView image, const HoughVotes& votes, Threads threads) {
  const HoughGeometry& g = votes.geometry;
  if (image.width() != g.width() || image.height() != g.height()) {
    throw Error("hough_peak_plane: votes of " + std::to_string(g.width()) + " x " +
                std::to_string(g.height()) + ", image of " + std::to_string(image.width()) + " x " +
                std::to_string(image.height()));
  }
  detail::Workers workers(threads);
  const std::vector<Peak> maxima = candidate_maxima(votes, workers);
  PeakSearch search(image, votes, maxima, workers);
  for (const Peak& m : maxima) {
    search.judge(m);
    if (search.full()) {
      break;
    }
  }
  HoughPeakPlane& result = search.result();
  write_kept(result);
  std::stable_sort(result.lines.begin(), result.lines.end(),
                   [](const HoughLine& a, const HoughLine& b) { return a.pixels > b.pixels; });
  return std::move(result);
}

}  // namespace binimg
