// The line fit behind a kept peak: gather the pixels within a band of the peak's line, keep the
// densest stretch along it (the segment, not the noise or other strokes the band crosses), fit
// their principal axis, and repeat once about the fitted line so that a peak a degree off still
// gathers the whole segment.
#include "hough_refine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "hough_internal.h"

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

// The image columns (lines steeper than 45 degrees) or rows that a band about a line with normal
// (c, s) is walked along.
int band_lines(int width, int height, double c, double s) {
  return std::fabs(s) >= std::fabs(c) ? width : height;
}

// Calls line(along_columns, i, first, last) for the pixels of the band about x c + y s = rho,
// walked along the axis the line runs closer to: pixels first..last of image column i, or of
// image row i, each a few, for i from first_line to end_line - 1 (of band_lines()).
template <class Line>
void walk_band(int width, int height, double c, double s, double rho, double half_width,
               int first_line, int end_line, Line line) {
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
    for (int x = first_line; x < end_line; ++x) {
      const double a = (rho - half_width - x * c) / s;
      const double b = (rho + half_width - x * c) / s;
      span(std::min(a, b), std::max(a, b), height, first, last);
      line(true, x, first, last);
    }
  } else {
    for (int y = first_line; y < end_line; ++y) {
      const double a = (rho - half_width - y * s) / c;
      const double b = (rho + half_width - y * s) / c;
      span(std::min(a, b), std::max(a, b), width, first, last);
      line(false, y, first, last);
    }
  }
}

template <class Line>
void walk_band(int width, int height, double c, double s, double rho, double half_width,
               Line line) {
  walk_band(width, height, c, s, rho, half_width, 0, band_lines(width, height, c, s), line);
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

namespace {

// The pixels of `counts` in lines first_line..end_line - 1 of the band, in walk order, into band.
void band_pixels(int width, int height, double c, double s, double rho, double half_width,
                 const PixelBits& counts, int first_line, int end_line,
                 std::vector<BandPixel>& band) {
  band.clear();
  const BandAdder add{c, s, rho, half_width, band};
  walk_band(width, height, c, s, rho, half_width, first_line, end_line,
            [&](bool along_columns, int i, int first, int last) {
              const auto at = static_cast<std::size_t>(i);
              if (along_columns) {
                for_each_bit(counts.columns + at * counts.column_words, first, last,
                             [&](int y) { add(i, y); });
              } else {
                for_each_bit(counts.rows + at * counts.row_words, first, last,
                             [&](int x) { add(x, i); });
              }
            });
}

}  // namespace

void band_pixels(int width, int height, double c, double s, double rho, double half_width,
                 const PixelBits& counts, std::vector<BandPixel>& band) {
  band_pixels(width, height, c, s, rho, half_width, counts, 0, band_lines(width, height, c, s),
              band);
}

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

// Sorts work.band by u and counts its pixels (at least one) into unit bins of u from `origin`,
// the floor of the least u, into work.bins.
void sort_and_count(FitWork& work, double& origin) {
  std::vector<BandPixel>& band = work.band;
  sort_by_u(band, work);
  origin = std::floor(band.front().u);
  const auto bins = static_cast<std::size_t>(band.back().u - origin) + 1;
  std::vector<int>& count = work.bins;
  count.assign(bins, 0);
  for (const BandPixel& p : band) {
    ++count[static_cast<std::size_t>(p.u - origin)];
  }
}

// The fewest image columns (or rows) a piece of a band walked on several threads.
constexpr int kLinesAPiece = 64;

}  // namespace

// On several workers the band is walked a stretch of the image a piece: the pieces' pixels, one
// piece after another, are the band in walk order. Where no two pixels share a u the sorted order
// is the only one, however the bins were filled, so each piece places its own pixels in the bins
// and the bins are sorted by insertion a run of them a piece. Should two pixels share a u, the
// band in walk order is sorted as sort_by_u sorts it then.
bool sorted_band_pixels(int width, int height, double c, double s, double rho, double half_width,
                        const PixelBits& counts, FitWork& work, Workers& workers, double& origin) {
  std::vector<BandPixel>& band = work.band;
  const int lines = band_lines(width, height, c, s);
  const int pieces = std::clamp(lines / kLinesAPiece, 1, 2 * workers.count());
  if (workers.count() == 1 || pieces == 1) {
    band_pixels(width, height, c, s, rho, half_width, counts, band);
    if (band.empty()) {
      return false;
    }
    sort_and_count(work, origin);
    return true;
  }
  std::vector<BandPiece>& parts = work.pieces;
  if (parts.size() < static_cast<std::size_t>(pieces)) {
    parts.resize(static_cast<std::size_t>(pieces));
  }
  const Split split{lines, pieces};
  run_allocating(workers, pieces, [&](std::int64_t k, int) {
    BandPiece& part = parts[static_cast<std::size_t>(k)];
    band_pixels(width, height, c, s, rho, half_width, counts, static_cast<int>(split.begin(k)),
                static_cast<int>(split.begin(k + 1)), part.pixels);
    if (!part.pixels.empty()) {
      part.lo = part.pixels.front().u;
      part.hi = part.lo;
      for (const BandPixel& p : part.pixels) {
        part.lo = std::min(part.lo, p.u);
        part.hi = std::max(part.hi, p.u);
      }
    }
  });
  std::size_t n = 0;
  double lo = 0, hi = 0;
  for (int k = 0; k < pieces; ++k) {
    const BandPiece& part = parts[static_cast<std::size_t>(k)];
    if (part.pixels.empty()) {
      continue;
    }
    lo = n == 0 ? part.lo : std::min(lo, part.lo);
    hi = n == 0 ? part.hi : std::max(hi, part.hi);
    n += part.pixels.size();
  }
  const auto in_walk_order = [&] {
    band.clear();
    for (int k = 0; k < pieces; ++k) {
      const std::vector<BandPixel>& pixels = parts[static_cast<std::size_t>(k)].pixels;
      band.insert(band.end(), pixels.begin(), pixels.end());
    }
  };
  if (n == 0) {
    band.clear();
    return false;
  }
  origin = std::floor(lo);
  const auto bins = static_cast<std::size_t>(hi - origin) + 1;
  if (n > UINT32_MAX || bins > 4 * n + 64) {
    // sort_by_u's own fallback, std::sort of the band.
    in_walk_order();
    sort_and_count(work, origin);
    return true;
  }
  const auto bin_of = [origin](double u) { return static_cast<std::size_t>(u - origin); };
  run_allocating(workers, pieces, [&](std::int64_t k, int) {
    BandPiece& part = parts[static_cast<std::size_t>(k)];
    part.bins.clear();
    if (part.pixels.empty()) {
      return;
    }
    part.first_bin = bin_of(part.lo);
    part.bins.assign(bin_of(part.hi) - part.first_bin + 1, 0);
    for (const BandPixel& p : part.pixels) {
      ++part.bins[bin_of(p.u) - part.first_bin];
    }
  });
  // The bins' counts and where each starts; then where each piece's pixels start in each bin,
  // the pieces in walk order.
  std::vector<int>& count = work.bins;
  count.assign(bins, 0);
  for (int k = 0; k < pieces; ++k) {
    const BandPiece& part = parts[static_cast<std::size_t>(k)];
    for (std::size_t b = 0; b < part.bins.size(); ++b) {
      count[part.first_bin + b] += static_cast<int>(part.bins[b]);
    }
  }
  std::vector<std::uint32_t>& starts = work.bin_starts;
  starts.resize(bins + 1);
  starts[0] = 0;
  for (std::size_t b = 0; b < bins; ++b) {
    starts[b + 1] = starts[b] + static_cast<std::uint32_t>(count[b]);
  }
  std::vector<std::uint32_t>& next = work.starts;
  next.assign(starts.begin(), starts.end());
  for (int k = 0; k < pieces; ++k) {
    BandPiece& part = parts[static_cast<std::size_t>(k)];
    for (std::size_t b = 0; b < part.bins.size(); ++b) {
      const std::uint32_t here = part.bins[b];
      part.bins[b] = next[part.first_bin + b];
      next[part.first_bin + b] += here;
    }
  }
  std::vector<BandPixel>& sorted = work.sorted;
  sorted.resize(n);
  workers.run(pieces, [&](std::int64_t k, int) {
    BandPiece& part = parts[static_cast<std::size_t>(k)];
    for (const BandPixel& p : part.pixels) {
      sorted[part.bins[bin_of(p.u) - part.first_bin]++] = p;
    }
  });
  std::atomic<bool> shared{false};
  const Split bin_split{static_cast<std::int64_t>(bins), pieces};
  workers.run(pieces, [&](std::int64_t k, int) {
    const auto end_bin = static_cast<std::size_t>(bin_split.begin(k + 1));
    for (auto b = static_cast<std::size_t>(bin_split.begin(k)); b < end_bin; ++b) {
      const std::size_t begin = starts[b];
      for (std::size_t i = begin + 1; i < starts[b + 1]; ++i) {
        const BandPixel moving = sorted[i];
        std::size_t j = i;
        for (; j > begin && moving.u < sorted[j - 1].u; --j) {
          sorted[j] = sorted[j - 1];
        }
        if (j > begin && !(sorted[j - 1].u < moving.u)) {
          shared.store(true, std::memory_order_relaxed);
          return;
        }
        sorted[j] = moving;
      }
    }
  });
  if (shared) {
    in_walk_order();
    sort_by_u(band, work);
    return true;
  }
  band.swap(sorted);
  return true;
}

namespace {

// The stretch along the line where the band's pixels score best, each worth 1 against
// kStretchCost per pixel of length (the largest-sum run over the unit bins counted from origin).
// Returns its u range; false when no bin scores.
bool densest_stretch(const std::vector<int>& count, double origin, double& u_lo, double& u_hi) {
  double best = 0;
  double run = 0;
  std::size_t run_start = 0;
  std::size_t best_lo = 0;
  std::size_t best_hi = 0;
  bool any = false;
  for (std::size_t i = 0; i < count.size(); ++i) {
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
                        FitWork& work, Workers& workers) {
  Line line{g.cos(t), g.sin(t), g.rho(r)};
  RefinedCell result{t, r, 0, 0, false, line.c, line.s, line.rho};
  double mx = 0, my = 0, spread = 0, length = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // At first the peak's line may lie half a row from the segment, where rows are far apart.
    const double width = pass == 0 ? std::max(kBand, g.rho_step() / 2 + 1.0) : kBand;
    double origin = 0, u_lo = 0, u_hi = 0;
    Line fitted;
    if (!sorted_band_pixels(g.width(), g.height(), line.c, line.s, line.rho, width, counts, work,
                            workers, origin) ||
        !densest_stretch(work.bins, origin, u_lo, u_hi) ||
        !fit(work.band, u_lo, u_hi, fitted, mx, my, spread)) {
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
