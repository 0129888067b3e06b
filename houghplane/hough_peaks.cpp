// The peaks of the vote plane. Besides the cell of its line, every straight segment leaves many
// smaller local maxima: its spread over the neighbouring angles and rows (rippled by the pixel
// grid), the crossings of its spread with other segments' spreads, and chance alignments of
// noise pixels. They are told apart in two stages.
//
//  1. Neighbourhood: a cell of at least kMinVotes votes is a local maximum when no cell within
//     2 columns and 2 rows of it (5 x 5) has more votes and none of those before it in scan
//     order has as many, so a flat top gives one cell. Columns wrap at 180 degrees, where rho
//     changes sign: across the wrap, column 359 meets column 0 at row 720 - r.
//  2. Weak maxima fall to 0. The maxima are taken from the strongest down, and one is kept when
//     its own votes (those of pixels that no stronger kept cell explains) are
//       - at least kMinVotes,
//       - at least half of all its votes, and
//       - above chance: at least m + 6 sqrt(m) + 6, where m is what the unexplained pixels,
//         if scattered evenly over the image, would give a cell of its size (the pixels whose
//         nearest row in its column is its row).
//     A kept cell explains the foreground pixels within 1.5 pixels of its line, or within one
//     row's spacing where rows lie further apart: the pixels of its segment, which is all that
//     the spread and the crossings are made of. The scan stops at kMaxKept kept cells (all that
//     linedraw lists) or at the first maximum that would scale to 10 or less against the
//     strongest kept cell (255), since linedraw would then draw it without listing it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "forward_hough.h"

namespace {

constexpr int kThetaRadius = 2;
constexpr int kRhoRadius = 2;
constexpr int kMinVotes = 10;
constexpr double kChanceSigmas = 6.0;
constexpr double kChanceMargin = 6.0;
constexpr double kExplainedPixels = 1.5;
constexpr int kMaxKept = 100;
// linedraw lists a cell above this many votes.
constexpr int kListed = 10;

// Pixels that a kept cell explains are marked so in image1; only 255 still counts as a voter.
constexpr unsigned char kExplained = 254;

struct Cell {
  int votes, r, t;
};

int unexplained_pixels;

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

// Calls visit(x, y) for every pixel of the image whose nearest row in column t can be one of
// rows r_lo..r_hi: the strip around those rows' lines, walked along the axis the lines run
// closer to. visit itself tells the exact row.
template <class Visit>
void for_each_in_strip(int t, int r_lo, int r_hi, Visit visit) {
  const double s = theta_sin[t];
  const double c = theta_cos[t];
  const double rho_lo = ((r_lo - 0.5 - 360.0) * plane_S) / 360.0;
  const double rho_hi = ((r_hi + 0.5 - 360.0) * plane_S) / 360.0;
  int first = 0;
  int last = -1;
  if (t >= 90 && t <= 270) {  // 45 to 135 degrees: sin is 0.707 or more
    for (int x = 0; x < x_size1; ++x) {
      cover((rho_lo - x * c) / s, (rho_hi - x * c) / s, y_size1, first, last);
      for (int y = first; y <= last; ++y) {
        visit(x, y);
      }
    }
  } else {  // |cos| is 0.707 or more
    for (int y = 0; y < y_size1; ++y) {
      const double x1 = (rho_lo - y * s) / c;
      const double x2 = (rho_hi - y * s) / c;
      cover(std::min(x1, x2), std::max(x1, x2), x_size1, first, last);
      for (int x = first; x <= last; ++x) {
        visit(x, y);
      }
    }
  }
}

// Votes of cell (t, r) from pixels that no kept cell explains yet, and the number of pixels of
// the image, of any value, whose nearest row in column t is r.
void unexplained_votes(int t, int r, int& votes, int& area) {
  votes = 0;
  area = 0;
  for_each_in_strip(t, r, r, [&](int x, int y) {
    if (rho_row(x, y, t) == r) {
      ++area;
      votes += image1[y][x] == 255;
    }
  });
}

// Marks the foreground pixels near the line of cell (t, r) as explained.
void explain(int t, int r) {
  const double step = (plane_S + plane_S) / 720.0;
  const double reach = std::max(step, kExplainedPixels);
  const double rho_r = ((r - 360.0) * plane_S) / 360.0;
  // The row spacing is at least 2 / 540 of a pixel, so this is at most 405 rows.
  const int rows = static_cast<int>(std::ceil(reach / step));
  for_each_in_strip(t, r - rows, r + rows, [&](int x, int y) {
    if (image1[y][x] != 255) {
      return;
    }
    const double rho = x * theta_cos[t] + y * theta_sin[t];
    if (std::fabs(rho - rho_r) <= reach) {
      image1[y][x] = kExplained;
      --unexplained_pixels;
    }
  });
}

}  // namespace

bool is_local_maximum(int t, int r) {
  const int v = hough_votes[r][t];
  for (int dr = -kRhoRadius; dr <= kRhoRadius; ++dr) {
    for (int dt = -kThetaRadius; dt <= kThetaRadius; ++dt) {
      int nt = 0;
      int nr = 0;
      if ((dt == 0 && dr == 0) || !neighbour(t, r, dt, dr, nt, nr)) {
        continue;
      }
      const int n = hough_votes[nr][nt];
      const bool earlier = nr < r || (nr == r && nt < t);
      if (n > v || (n == v && earlier)) {
        return false;
      }
    }
  }
  return true;
}

void keep_peaks() {
  std::memset(hough_plane, 0, sizeof hough_plane);
  std::vector<Cell> maxima;
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      if (hough_votes[r][t] >= kMinVotes && is_local_maximum(t, r)) {
        maxima.push_back({hough_votes[r][t], r, t});
      }
    }
  }
  // Strongest first; equal votes in scan order.
  std::stable_sort(maxima.begin(), maxima.end(),
                   [](const Cell& a, const Cell& b) { return a.votes > b.votes; });

  cells_kept = 0;
  unexplained_pixels = white_pixels;
  const double image_area = static_cast<double>(x_size1) * y_size1;
  int strongest_kept = 0;
  for (const Cell& m : maxima) {
    const int scaled = scale_vote(m.votes, strongest_kept == 0 ? m.votes : strongest_kept);
    if (cells_kept == kMaxKept || scaled <= kListed) {
      break;
    }
    int own = 0;
    int area = 0;
    unexplained_votes(m.t, m.r, own, area);
    const double chance = area * (unexplained_pixels / image_area);
    const double above_chance = chance + kChanceSigmas * std::sqrt(chance) + kChanceMargin;
    if (own < kMinVotes || own + own < m.votes || own < above_chance) {
      continue;
    }
    if (strongest_kept == 0) {
      strongest_kept = m.votes;
    }
    hough_plane[m.r][m.t] = static_cast<unsigned char>(scale_vote(m.votes, strongest_kept));
    ++cells_kept;
    explain(m.t, m.r);
  }
}
