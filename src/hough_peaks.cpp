// The peaks of the vote plane. Besides the cell of its line, every straight segment leaves many
// smaller local maxima: its spread over the neighbouring angles and rows (rippled by the pixel
// grid), the crossings of its spread with other segments' spreads, and chance alignments of
// noise pixels. They are told apart in two stages: a 5 x 5 neighbourhood test, then, strongest
// first, what each maximum's own pixels (those no stronger kept line explains) support.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binimg/hough.h"

namespace binimg {

namespace {

constexpr int kThetaRadius = 2;
constexpr int kRhoRadius = 2;
constexpr std::uint32_t kMinVotes = 10;
constexpr double kChanceSigmas = 6.0;
constexpr double kChanceMargin = 6.0;
constexpr double kExplainedPixels = 1.5;
constexpr std::size_t kMaxKept = 100;
// linedraw lists a cell above this many votes.
constexpr int kListed = 10;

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

// The image with the pixels that kept lines explain; only an unexplained 255 still votes.
class Pixels {
 public:
  explicit Pixels(ConstImageView image)
      : image_(image),
        words_per_row_((static_cast<std::size_t>(image.width()) + 63) / 64),
        explained_(words_per_row_ * static_cast<std::size_t>(image.height()), 0) {}

  int width() const noexcept { return image_.width(); }
  int height() const noexcept { return image_.height(); }
  bool unexplained(int x, int y) const noexcept {
    return image_[y][x] == kForeground && (word(x, y) & bit(x)) == 0;
  }
  void explain(int x, int y) noexcept { word(x, y) |= bit(x); }

 private:
  static std::uint64_t bit(int x) noexcept { return std::uint64_t{1} << (x & 63); }
  std::uint64_t& word(int x, int y) noexcept {
    return explained_[static_cast<std::size_t>(y) * words_per_row_ +
                      static_cast<std::size_t>(x) / 64];
  }
  std::uint64_t word(int x, int y) const noexcept {
    return explained_[static_cast<std::size_t>(y) * words_per_row_ +
                      static_cast<std::size_t>(x) / 64];
  }

  ConstImageView image_;
  std::size_t words_per_row_;
  std::vector<std::uint64_t> explained_;
};

// Calls visit(x, y) for every pixel of the image whose nearest row in column t can be one of
// rows r_lo..r_hi: the strip around those rows' lines, walked along the axis the lines run
// closer to. visit itself tells the exact row.
template <class Visit>
void for_each_in_strip(const HoughGeometry& g, int t, int r_lo, int r_hi, Visit visit) {
  const double s = g.sin(t);
  const double c = g.cos(t);
  const double rho_lo = ((r_lo - 0.5 - 360.0) * g.S()) / 360.0;
  const double rho_hi = ((r_hi + 0.5 - 360.0) * g.S()) / 360.0;
  int first = 0;
  int last = -1;
  if (t >= 90 && t <= 270) {  // 45 to 135 degrees: sin is 0.707 or more
    for (int x = 0; x < g.width(); ++x) {
      cover((rho_lo - x * c) / s, (rho_hi - x * c) / s, g.height(), first, last);
      for (int y = first; y <= last; ++y) {
        visit(x, y);
      }
    }
  } else {  // |cos| is 0.707 or more
    for (int y = 0; y < g.height(); ++y) {
      const double x1 = (rho_lo - y * s) / c;
      const double x2 = (rho_hi - y * s) / c;
      cover(std::min(x1, x2), std::max(x1, x2), g.width(), first, last);
      for (int x = first; x <= last; ++x) {
        visit(x, y);
      }
    }
  }
}

// Votes of cell (t, r) from pixels that no kept cell explains yet, and the number of pixels of
// the image, of any value, whose nearest row in column t is r.
void unexplained_votes(const HoughGeometry& g, const Pixels& pixels, int t, int r, int& votes,
                       int& area) {
  votes = 0;
  area = 0;
  for_each_in_strip(g, t, r, r, [&](int x, int y) {
    if (g.row_of(x, y, t) == r) {
      ++area;
      votes += pixels.unexplained(x, y);
    }
  });
}

// Marks the foreground pixels near the line of cell (t, r) as explained; returns how many.
std::uint64_t explain(const HoughGeometry& g, Pixels& pixels, int t, int r) {
  const double step = g.rho_step();
  const double reach = std::max(step, kExplainedPixels);
  const double rho_r = ((r - 360.0) * g.S()) / 360.0;
  // The row spacing is at least 2 / 540 of a pixel, so this is at most 405 rows.
  const int rows = static_cast<int>(std::ceil(reach / step));
  std::uint64_t explained = 0;
  for_each_in_strip(g, t, r - rows, r + rows, [&](int x, int y) {
    if (!pixels.unexplained(x, y)) {
      return;
    }
    if (std::fabs(g.distance(x, y, t) - rho_r) <= reach) {
      pixels.explain(x, y);
      ++explained;
    }
  });
  return explained;
}

}  // namespace

bool is_local_maximum(const HoughVotes& votes, int t, int r) {
  const std::uint32_t v = votes.at(t, r);
  for (int dr = -kRhoRadius; dr <= kRhoRadius; ++dr) {
    for (int dt = -kThetaRadius; dt <= kThetaRadius; ++dt) {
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

HoughPeakPlane hough_peak_plane(ConstImageView image, const HoughVotes& votes) {
  const HoughGeometry& g = votes.geometry;
  if (image.width() != g.width() || image.height() != g.height()) {
    throw Error("hough_peak_plane: votes of " + std::to_string(g.width()) + " x " +
                std::to_string(g.height()) + ", image of " + std::to_string(image.width()) + " x " +
                std::to_string(image.height()));
  }
  std::vector<PlaneCell> maxima;
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      if (votes.at(t, r) >= kMinVotes && is_local_maximum(votes, t, r)) {
        maxima.push_back({r, t, votes.at(t, r)});
      }
    }
  }
  // Strongest first; equal votes in scan order.
  std::stable_sort(maxima.begin(), maxima.end(),
                   [](const PlaneCell& a, const PlaneCell& b) { return a.votes > b.votes; });

  HoughPeakPlane result{Image(kPlaneWidth, kPlaneHeight), {}};
  Pixels pixels(image);
  std::uint64_t unexplained = votes.white_pixels;
  const double image_area = static_cast<double>(g.width()) * g.height();
  std::uint32_t strongest_kept = 0;
  for (const PlaneCell& m : maxima) {
    const int scaled = scale_vote(m.votes, strongest_kept == 0 ? m.votes : strongest_kept);
    if (result.kept.size() == kMaxKept || scaled <= kListed) {
      break;
    }
    int own = 0;
    int area = 0;
    unexplained_votes(g, pixels, m.theta_index, m.rho_index, own, area);
    const double chance = area * (static_cast<double>(unexplained) / image_area);
    const double above_chance = chance + kChanceSigmas * std::sqrt(chance) + kChanceMargin;
    const auto own_votes = static_cast<std::uint32_t>(own);
    if (own_votes < kMinVotes || std::uint64_t{own_votes} * 2 < m.votes || own < above_chance) {
      continue;
    }
    if (strongest_kept == 0) {
      strongest_kept = m.votes;
    }
    result.plane[m.rho_index][m.theta_index] =
        static_cast<std::uint8_t>(scale_vote(m.votes, strongest_kept));
    result.kept.push_back(m);
    unexplained -= explain(g, pixels, m.theta_index, m.rho_index);
  }
  return result;
}

}  // namespace binimg
