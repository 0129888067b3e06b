// The segments along each kept line: its stroke's pixels ordered along it, split at the gaps no
// dash or crossing explains.
#include "binimg/hough_segments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hough_refine.h"

namespace binimg {

namespace {

void check_option(double value, const char* name) {
  if (!(value >= 0.0)) {
    throw Error(std::string("hough_segments: ") + name + " must be a number of 0 or more");
  }
}

// The stretches of a stroke within bins along its line (pixels each, a pixel of length apart):
// the runs where the pixels outweigh kStretchCost per pixel of length most, the best first, then
// the best in what is left on either side, and so on. So a stroke's noise beyond its ends is
// shed, and a stretch of noise between two strokes parts them.
std::vector<std::pair<std::size_t, std::size_t>> dense_runs(const std::vector<int>& bins) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::vector<std::pair<std::size_t, std::size_t>> left{{0, bins.size()}};  // [from, to)
  while (!left.empty()) {
    const auto [from, to] = left.back();
    left.pop_back();
    double best = 0;
    double run = 0;
    std::size_t start = from;
    std::size_t best_lo = 0;
    std::size_t best_hi = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (run <= 0) {
        run = 0;
        start = i;
      }
      run += bins[i] - detail::kStretchCost;
      if (run > best) {
        best = run;
        best_lo = start;
        best_hi = i + 1;
      }
    }
    if (best <= 0) {
      continue;
    }
    runs.emplace_back(best_lo, best_hi);
    left.emplace_back(from, best_lo);
    left.emplace_back(best_hi, to);
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

// The segment of pixels first..last (ordered along the line (-s, c) through (rho c, rho s)).
HoughSegment segment_of(const std::vector<detail::BandPixel>& band, std::size_t first,
                        std::size_t last, double c, double s, double rho, std::size_t line) {
  const double u0 = band[first].u;
  const double u1 = band[last].u;
  HoughSegment segment;
  segment.x0 = rho * c - u0 * s;
  segment.y0 = rho * s + u0 * c;
  segment.x1 = rho * c - u1 * s;
  segment.y1 = rho * s + u1 * c;
  const bool along_columns = std::fabs(s) >= std::fabs(c);
  if (along_columns ? segment.x1 < segment.x0 : segment.y1 < segment.y0) {
    std::swap(segment.x0, segment.x1);
    std::swap(segment.y0, segment.y1);
  }
  segment.length = u1 - u0;
  segment.pixels = last - first + 1;
  // Pixels per pixel of length, over the unit steps along the line that hold any.
  std::size_t occupied = 0;
  double step_end = -1e300;
  for (std::size_t i = first; i <= last; ++i) {
    if (band[i].u >= step_end) {
      ++occupied;
      step_end = band[i].u + 1.0;
    }
  }
  segment.width = static_cast<double>(segment.pixels) / static_cast<double>(occupied);
  segment.line = line;
  return segment;
}

}  // namespace

std::vector<HoughSegment> hough_segments(ConstImageView image, const std::vector<HoughLine>& lines,
                                         const SegmentOptions& options) {
  check_option(options.max_gap, "max_gap");
  check_option(options.min_length, "min_length");
  std::vector<HoughSegment> segments;
  if (image.empty()) {
    return segments;
  }
  const auto foreground = [&](int x, int y) { return image[y][x] == kForeground; };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const HoughLine& line = lines[k];
    const double c = std::cos(line.theta);
    const double s = std::sin(line.theta);
    std::vector<detail::BandPixel> band =
        detail::band_pixels(image.width(), image.height(), c, s, line.rho,
                            detail::stroke_reach(line.reach), foreground);
    std::sort(band.begin(), band.end(), [](const detail::BandPixel& a, const detail::BandPixel& b) {
      return a.u < b.u || (a.u == b.u && (a.y < b.y || (a.y == b.y && a.x < b.x)));
    });
    std::size_t start = 0;
    while (start < band.size()) {
      // A piece with no gap longer than max_gap.
      std::size_t end = start;
      while (end + 1 < band.size() && band[end + 1].u - band[end].u - 1.0 <= options.max_gap) {
        ++end;
      }
      const double origin = std::floor(band[start].u);
      std::vector<int> bins(static_cast<std::size_t>(band[end].u - origin) + 1, 0);
      for (std::size_t i = start; i <= end; ++i) {
        ++bins[static_cast<std::size_t>(band[i].u - origin)];
      }
      std::size_t first = start;
      for (const auto& [lo, hi] : dense_runs(bins)) {
        while (band[first].u < origin + static_cast<double>(lo)) {
          ++first;
        }
        std::size_t last = first;
        while (last + 1 <= end && band[last + 1].u < origin + static_cast<double>(hi)) {
          ++last;
        }
        if (band[last].u - band[first].u >= options.min_length) {
          segments.push_back(segment_of(band, first, last, c, s, line.rho, k));
        }
        first = last + 1;
      }
      start = end + 1;
    }
  }
  return segments;
}

void draw_segment(double x0, double y0, double x1, double y1, ImageView target) {
  if (target.empty() || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
      !std::isfinite(y1)) {
    return;
  }
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  // One pixel a step along the longer axis; the steps are bounded by the target, not the
  // segment, so a segment far outside costs no more than one across it.
  const bool along_x = std::fabs(dx) >= std::fabs(dy);
  const double from = along_x ? std::min(x0, x1) : std::min(y0, y1);
  const double to = along_x ? std::max(x0, x1) : std::max(y0, y1);
  const int limit = along_x ? target.width() - 1 : target.height() - 1;
  const double lo = std::max(std::round(from), 0.0);
  const double hi = std::min(std::round(to), static_cast<double>(limit));
  for (double i = lo; i <= hi; i += 1.0) {
    const double t = to > from ? (i - (along_x ? x0 : y0)) / (along_x ? dx : dy) : 0.0;
    const double other = std::round(along_x ? y0 + t * dy : x0 + t * dx);
    const int other_limit = along_x ? target.height() - 1 : target.width() - 1;
    if (other < 0.0 || other > other_limit) {
      continue;
    }
    const int a = static_cast<int>(i);
    const int b = static_cast<int>(other);
    if (along_x) {
      target[b][a] = kForeground;
    } else {
      target[a][b] = kForeground;
    }
  }
}

}  // namespace binimg
