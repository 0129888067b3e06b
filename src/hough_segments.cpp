// The segments along each kept line: its stroke's pixels ordered along it, split at the gaps no
// dash or crossing explains.
#include "binimg/hough_segments.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// What an empty pixel of length along a line costs against one that holds a pixel of the line's
// own (1), for each pixel of the band's width: noise occupies the band in proportion to its
// width (3 % noise 0.09 of a thin stroke's band 3 pixels wide, 0.14 of a thick one's 5), a
// stroke does not (a thin stroke at 45 degrees occupies 0.71 of its length, dashed at 8 on and 10
// off 0.31, against a cost of 0.27 in its band). Occupancy rather than pixel counts, so that a
// thick stroke crossing the line weighs no more than its width. A pixel of length whose pixels all
// lie on other kept lines' strokes weighs nothing: it bridges a crossing but does not draw an end
// on to a stroke past a gap.
constexpr double kEmptyCostPerWidth = 0.09;
enum Bin : std::uint8_t { kEmpty, kOthers, kOwn };

double weight(Bin bin, double empty_cost) {
  return bin == kOwn ? 1.0 - empty_cost : bin == kOthers ? 0.0 : -empty_cost;
}

// Neighbours along a line at most this far apart touch: a diagonal step, with room for rounding.
constexpr double kTouching = 2.0;

// The stretches of a stroke within bins along its line (each a pixel of length): the runs where
// their weights add up most, the best first, then the best in what is left on either side, and so
// on. So a stroke's noise beyond its ends is shed, and a stretch of noise between two strokes
// parts them.
std::vector<std::pair<std::size_t, std::size_t>> dense_runs(const std::vector<Bin>& bins,
                                                            double empty_cost) {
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
      run += weight(bins[i], empty_cost);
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

// A stretch whose pixels drift across the line as they go along it is a stroke crossing the
// line at a slant, not the line's own: the least-squares slope of their distance from the line
// against their place along it, at most tan 4 degrees for a stroke of the line. A short thin
// stroke's pixels give a slope of a degree at most, another stroke crossing the band at 10
// degrees or more its own.
bool runs_along(const std::vector<detail::BandPixel>& band, std::size_t first, std::size_t last) {
  constexpr double kMostSlope = 0.0699;  // tan 4 degrees
  const auto n = static_cast<double>(last - first + 1);
  double su = 0, sv = 0;
  for (std::size_t i = first; i <= last; ++i) {
    su += band[i].u;
    sv += band[i].v;
  }
  const double mu = su / n;
  const double mv = sv / n;
  double uu = 0, uv = 0;
  for (std::size_t i = first; i <= last; ++i) {
    uu += (band[i].u - mu) * (band[i].u - mu);
    uv += (band[i].u - mu) * (band[i].v - mv);
  }
  return std::fabs(uv) <= kMostSlope * uu;
}

// Whether the stretch holds a solid stroke somewhere: pixels each within 2 pixels of the one
// before along the line, over at least 6 pixels (a dash is 8 or more). A chain of noise pixels
// or the blob where a thick stroke crosses the line seldom does.
bool holds_a_stroke(const std::vector<detail::BandPixel>& band, std::size_t first,
                    std::size_t last) {
  constexpr double kSolid = 6.0;
  std::size_t from = first;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (band[i].u - band[i - 1].u > kTouching) {
      from = i;
    } else if (band[i].u - band[from].u >= kSolid) {
      return true;
    }
  }
  return false;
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
  // Pixels per pixel of length covered: each step to the next pixel along the line covers at
  // most one pixel of length, so a dashed line's gaps do not thin it.
  double covered = 1.0;
  for (std::size_t i = first; i < last; ++i) {
    covered += std::min(band[i + 1].u - band[i].u, 1.0);
  }
  segment.width = static_cast<double>(segment.pixels) / covered;
  segment.line = line;
  return segment;
}

// cos and sin of theta, exact where the line runs along an axis (cos(pi / 2) is not 0 in
// doubles), so that a horizontal stroke's ends lie on its row.
void unit_normal(double theta, double& c, double& s) {
  constexpr double kHalfPi = 1.57079632679489661923;
  c = theta == 0.0 ? 1.0 : theta == kHalfPi ? 0.0 : std::cos(theta);
  s = theta == 0.0 ? 0.0 : theta == kHalfPi ? 1.0 : std::sin(theta);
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
    double c = 0;
    double s = 0;
    unit_normal(line.theta, c, s);
    const double reach = detail::stroke_reach(line.reach);
    const double empty_cost = kEmptyCostPerWidth * 2.0 * reach;
    std::vector<detail::BandPixel> band =
        detail::band_pixels(image.width(), image.height(), c, s, line.rho, reach, foreground);
    std::sort(band.begin(), band.end(), [](const detail::BandPixel& a, const detail::BandPixel& b) {
      return a.u < b.u || (a.u == b.u && (a.y < b.y || (a.y == b.y && a.x < b.x)));
    });
    // Which pixels lie on another kept line's stroke.
    std::vector<bool> on_others(band.size(), false);
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == k) {
        continue;
      }
      double cj = 0;
      double sj = 0;
      unit_normal(lines[j].theta, cj, sj);
      const double reach_j = detail::stroke_reach(lines[j].reach);
      for (std::size_t i = 0; i < band.size(); ++i) {
        on_others[i] =
            on_others[i] || std::fabs(band[i].x * cj + band[i].y * sj - lines[j].rho) <= reach_j;
      }
    }
    const std::size_t line_first = segments.size();
    std::size_t start = 0;
    while (start < band.size()) {
      // A piece with no gap longer than max_gap.
      std::size_t end = start;
      while (end + 1 < band.size() && band[end + 1].u - band[end].u - 1.0 <= options.max_gap) {
        ++end;
      }
      const double origin = std::floor(band[start].u);
      std::vector<Bin> bins(static_cast<std::size_t>(band[end].u - origin) + 1, kEmpty);
      for (std::size_t i = start; i <= end; ++i) {
        Bin& bin = bins[static_cast<std::size_t>(band[i].u - origin)];
        bin = std::max(bin, on_others[i] ? kOthers : kOwn);
      }
      // Each run as the pixels first..last it holds.
      std::vector<std::pair<std::size_t, std::size_t>> runs;
      std::size_t first = start;
      for (const auto& [lo, hi] : dense_runs(bins, empty_cost)) {
        while (band[first].u < origin + static_cast<double>(lo)) {
          ++first;
        }
        std::size_t last = first;
        while (last + 1 <= end && band[last + 1].u < origin + static_cast<double>(hi)) {
          ++last;
        }
        runs.emplace_back(first, last);
        first = last + 1;
      }
      for (std::size_t r = 0; r < runs.size(); ++r) {
        // Out to the stroke's end through the pixels of other strokes it touches, short of the
        // next run: where it meets another stroke (a T), its end lies in that stroke.
        const std::size_t floor_index = r == 0 ? start : runs[r - 1].second + 1;
        const std::size_t ceiling_index = r + 1 == runs.size() ? end : runs[r + 1].first - 1;
        std::size_t from = runs[r].first;
        while (from > floor_index && on_others[from - 1] &&
               band[from].u - band[from - 1].u <= kTouching) {
          --from;
        }
        std::size_t to = runs[r].second;
        while (to < ceiling_index && on_others[to + 1] &&
               band[to + 1].u - band[to].u <= kTouching) {
          ++to;
        }
        if (band[to].u - band[from].u >= options.min_length && runs_along(band, from, to) &&
            holds_a_stroke(band, from, to)) {
          segments.push_back(segment_of(band, from, to, c, s, line.rho, k));
        }
      }
      start = end + 1;
    }
    // Along the line from its first end (left, or top for a steep line), whichever way u runs.
    const bool along_columns = std::fabs(s) >= std::fabs(c);
    std::sort(segments.begin() + static_cast<std::ptrdiff_t>(line_first), segments.end(),
              [&](const HoughSegment& a, const HoughSegment& b) {
                return along_columns ? a.x0 < b.x0 : a.y0 < b.y0;
              });
  }
  return segments;
}

LineEnds line_ends(const HoughLine& line, int width, int height) {
  LineEnds ends;
  if (width <= 0 || height <= 0) {
    return ends;
  }
  double c = 0;
  double s = 0;
  unit_normal(line.theta, c, s);
  // The line is (rho c, rho s) + u (-s, c): u clipped to the rectangle, one axis at a time.
  const double px = line.rho * c;
  const double py = line.rho * s;
  double lo = -HUGE_VAL;
  double hi = HUGE_VAL;
  const auto clip = [&](double p0, double d, double limit) {
    if (d == 0.0) {
      if (p0 < 0.0 || p0 > limit) {
        hi = -HUGE_VAL;
      }
      return;
    }
    const double a = (0.0 - p0) / d;
    const double b = (limit - p0) / d;
    lo = std::max(lo, std::min(a, b));
    hi = std::min(hi, std::max(a, b));
  };
  clip(px, -s, width - 1.0);
  clip(py, c, height - 1.0);
  if (!(lo <= hi)) {
    return ends;
  }
  ends = {true, px - lo * s, py + lo * c, px - hi * s, py + hi * c};
  if (std::fabs(s) >= std::fabs(c) ? ends.x1 < ends.x0 : ends.y1 < ends.y0) {
    std::swap(ends.x0, ends.x1);
    std::swap(ends.y0, ends.y1);
  }
  return ends;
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
