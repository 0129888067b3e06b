// The line fit behind a kept peak: gather the pixels within a band of the peak's line, keep the
// densest stretch along it (the segment, not the noise or other strokes the band crosses), fit
// their principal axis, and repeat once about the fitted line so that a peak a degree off still
// gathers the whole segment.
#include "hough_refine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace binimg::detail {

namespace {

// Half the band's width about the line, in pixels: a 4 px stroke with its line a pixel off.
constexpr double kBand = 3.5;
constexpr std::size_t kMinFitPixels = 12;
// How far the fit may move from the peak: the ridge of a 40 x 4 pixel stroke spans some 6
// degrees either side.
constexpr int kMaxColumns = 16;

struct Line {
  double c = 0, s = 0, rho = 0;  // x c + y s = rho, (c, s) of length 1
};

}  // namespace

namespace {

// Calls line(along_columns, i, first, last) for the pixels of the band about x c + y s = rho,
// walked along the axis the line runs closer to: pixels first..last of image column i, or of
// image row i, each a few.
template <class Line>
void walk_band(int width, int height, double c, double s, double rho, double half_width,
               Line line) {
  const auto span = [](double lo, double hi, int n, int& first, int& last) {
    first = 0;
    last = -1;
    if (!(lo <= hi) || hi < 0.0 || lo > n - 1.0) {
      return;
    }
    first = lo <= 0.0 ? 0 : static_cast<int>(std::ceil(lo));
    last = hi >= n - 1.0 ? n - 1 : static_cast<int>(std::floor(hi));
  };
  int first = 0;
  int last = -1;
  if (std::fabs(s) >= std::fabs(c)) {
    for (int x = 0; x < width; ++x) {
      const double a = (rho - half_width - x * c) / s;
      const double b = (rho + half_width - x * c) / s;
      span(std::min(a, b), std::max(a, b), height, first, last);
      line(true, x, first, last);
    }
  } else {
    for (int y = 0; y < height; ++y) {
      const double a = (rho - half_width - y * s) / c;
      const double b = (rho + half_width - y * s) / c;
      span(std::min(a, b), std::max(a, b), width, first, last);
      line(false, y, first, last);
    }
  }
}

// Adds pixel (x, y) to the band when it lies within half_width of the line.
struct BandAdder {
  double c, s, rho, half_width;
  std::vector<BandPixel>& band;
  void operator()(int x, int y) const {
    const double v = x * c + y * s - rho;
    if (std::fabs(v) <= half_width) {
      band.push_back({-x * s + y * c, v, x, y});
    }
  }
};

}  // namespace

std::vector<BandPixel> band_pixels(int width, int height, double c, double s, double rho,
                                   double half_width, const std::function<bool(int, int)>& counts) {
  std::vector<BandPixel> band;
  const BandAdder add{c, s, rho, half_width, band};
  walk_band(width, height, c, s, rho, half_width,
            [&](bool along_columns, int i, int first, int last) {
              for (int j = first; j <= last; ++j) {
                const int x = along_columns ? i : j;
                const int y = along_columns ? j : i;
                if (counts(x, y)) {
                  add(x, y);
                }
              }
            });
  return band;
}

void band_pixels(int width, int height, double c, double s, double rho, double half_width,
                 const PixelBits& counts, std::vector<BandPixel>& band) {
  band.clear();
  const BandAdder add{c, s, rho, half_width, band};
  walk_band(
      width, height, c, s, rho, half_width, [&](bool along_columns, int i, int first, int last) {
        const auto at = static_cast<std::size_t>(i);
        if (along_columns) {
          for_each_bit(counts.columns + at * counts.column_words, first, last,
                       [&](int y) { add(i, y); });
        } else {
          for_each_bit(counts.rows + at * counts.row_words, first, last, [&](int x) { add(x, i); });
        }
      });
}

namespace {

// The stretch along the line where the band's pixels score best, each worth 1 against
// kStretchCost per pixel of length (the largest-sum run over unit bins). Returns its u range.
}  // namespace

void sort_by_u(std::vector<BandPixel>& band, FitWork& work) {
  const auto by_u = [](const BandPixel& a, const BandPixel& b) { return a.u < b.u; };
  const std::size_t n = band.size();
  double lo = band.front().u;
  double hi = lo;
  for (const BandPixel& p : band) {
    lo = std::min(lo, p.u);
    hi = std::max(hi, p.u);
  }
  const double origin = std::floor(lo);
  const auto bins = static_cast<std::size_t>(hi - origin) + 1;
  if (n > UINT32_MAX || bins > 4 * n + 64) {
    std::sort(band.begin(), band.end(), by_u);
    return;
  }
  std::vector<std::uint32_t>& starts = work.starts;
  starts.assign(bins + 1, 0);
  for (const BandPixel& p : band) {
    ++starts[static_cast<std::size_t>(p.u - origin) + 1];
  }
  for (std::size_t b = 1; b <= bins; ++b) {
    starts[b] += starts[b - 1];
  }
  // Each pixel's place and index, bin by bin, so that sorting a bin reads only its own.
  std::vector<std::pair<double, std::uint32_t>>& order = work.order;
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = band[i].u;
    order[starts[static_cast<std::size_t>(u - origin)]++] = {u, static_cast<std::uint32_t>(i)};
  }
  // starts[b] is now where bin b ends.
  std::size_t begin = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    const std::size_t end = starts[b];
    for (std::size_t i = begin + 1; i < end; ++i) {
      const std::pair<double, std::uint32_t> moving = order[i];
      std::size_t j = i;
      for (; j > begin && moving.first < order[j - 1].first; --j) {
        order[j] = order[j - 1];
      }
      if (j > begin && !(order[j - 1].first < moving.first)) {
        std::sort(band.begin(), band.end(), by_u);
        return;
      }
      order[j] = moving;
    }
    begin = end;
  }
  work.sorted.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    work.sorted[i] = band[order[i].second];
  }
  band.swap(work.sorted);
}

namespace {

bool densest_stretch(std::vector<BandPixel>& band, FitWork& work, double& u_lo, double& u_hi) {
  if (band.empty()) {
    return false;
  }
  sort_by_u(band, work);
  std::vector<int>& count = work.bins;
  const double origin = std::floor(band.front().u);
  const auto bins = static_cast<std::size_t>(band.back().u - origin) + 1;
  count.assign(bins, 0);
  for (const BandPixel& p : band) {
    ++count[static_cast<std::size_t>(p.u - origin)];
  }
  double best = 0;
  double run = 0;
  std::size_t run_start = 0;
  std::size_t best_lo = 0;
  std::size_t best_hi = 0;
  bool any = false;
  for (std::size_t i = 0; i < bins; ++i) {
    if (run <= 0) {
      run = 0;
      run_start = i;
    }
    run += count[i] - kStretchCost;
    if (run > best) {
      best = run;
      best_lo = run_start;
      best_hi = i;
      any = true;
    }
  }
  u_lo = origin + static_cast<double>(best_lo);
  u_hi = origin + static_cast<double>(best_hi) + 1.0;
  return any;
}

// The principal axis of the pixels of the stretch: its line through their centroid, and their
// spread across it.
bool fit(const std::vector<BandPixel>& band, double u_lo, double u_hi, Line& line, double& mx,
         double& my, double& spread) {
  double sx = 0, sy = 0;
  std::size_t n = 0;
  for (const BandPixel& p : band) {
    if (p.u >= u_lo && p.u < u_hi) {
      sx += p.x;
      sy += p.y;
      ++n;
    }
  }
  if (n < kMinFitPixels) {
    return false;
  }
  mx = sx / static_cast<double>(n);
  my = sy / static_cast<double>(n);
  double xx = 0, xy = 0, yy = 0;
  for (const BandPixel& p : band) {
    if (p.u >= u_lo && p.u < u_hi) {
      const double dx = p.x - mx;
      const double dy = p.y - my;
      xx += dx * dx;
      xy += dx * dy;
      yy += dy * dy;
    }
  }
  // The direction of least spread is the normal.
  const double along = 0.5 * std::atan2(2 * xy, xx - yy);
  line.c = -std::sin(along);
  line.s = std::cos(along);
  line.rho = mx * line.c + my * line.s;
  const double across = 0.5 * (xx + yy) - std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
  spread = std::sqrt(std::max(0.0, across) / static_cast<double>(n));
  return true;
}

}  // namespace

RefinedCell refine_peak(const HoughGeometry& g, int t, int r, const PixelBits& counts,
                        FitWork& work) {
  Line line{g.cos(t), g.sin(t), g.rho(r)};
  RefinedCell result{t, r, 0, 0, false, line.c, line.s, line.rho};
  double mx = 0, my = 0, spread = 0, length = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // At first the peak's line may lie half a row from the segment, where rows are far apart.
    const double width = pass == 0 ? std::max(kBand, g.rho_step() / 2 + 1.0) : kBand;
    band_pixels(g.width(), g.height(), line.c, line.s, line.rho, width, counts, work.band);
    std::vector<BandPixel>& band = work.band;
    double u_lo = 0, u_hi = 0;
    Line fitted;
    if (!densest_stretch(band, work, u_lo, u_hi) ||
        !fit(band, u_lo, u_hi, fitted, mx, my, spread)) {
      return result;
    }
    line = fitted;
    length = u_hi - u_lo;
  }
  result.length = length;
  // The normal's angle in half degrees, folded into the plane's 0 to 180 degrees.
  double half_degrees = std::atan2(line.s, line.c) * (360.0 / 3.14159265358979323846);
  if (half_degrees < -0.5) {
    half_degrees += 360.0;
  }
  if (!(half_degrees >= -0.5 && half_degrees < 360.5)) {
    return result;
  }
  int column = static_cast<int>(std::lround(half_degrees));
  if (column >= kPlaneWidth) {
    column -= kPlaneWidth;
  }
  if (column < 0) {
    column += kPlaneWidth;
  }
  int apart = std::abs(column - t);
  apart = std::min(apart, kPlaneWidth - apart);
  if (apart > kMaxColumns) {
    return result;
  }
  // The row of the line through the stretch's centroid, at the chosen column's angle.
  const int row = g.nearest_row(mx * g.cos(column) + my * g.sin(column));
  if (row < 0) {
    // The segment's line lies beyond the plane: the peak is only its spread, not a line.
    result.length = 0;
    return result;
  }
  result.theta_index = column;
  result.rho_index = row;
  // A uniform stroke of width w spreads w / sqrt(12) across its line.
  result.reach = std::sqrt(3.0) * spread + 0.5;
  result.c = line.c;
  result.s = line.s;
  result.rho = line.rho;
  result.fitted = true;
  return result;
}

}  // namespace binimg::detail
