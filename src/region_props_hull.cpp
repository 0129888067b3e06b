// The per-region work on a region's runs: its convex hull (area and Feret diameter) and its
// filled area. Coordinates are doubled, so the hull's corners, which lie on pixel edge
// midpoints, are whole numbers and every test is exact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "region_props_internal.h"

namespace binimg::detail {

namespace {

struct Point {
  std::int64_t r = 0;  // twice the row
  std::int64_t c = 0;  // twice the column
  bool operator<(const Point& o) const { return r != o.r ? r < o.r : c < o.c; }
  bool operator==(const Point& o) const = default;
};

std::int64_t cross(const Point& o, const Point& a, const Point& b) {
  return (a.r - o.r) * (b.c - o.c) - (a.c - o.c) * (b.r - o.r);
}

// Andrew's monotone chain: the hull's corners, collinear points dropped.
std::vector<Point> hull_of(std::vector<Point> points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) {
    return points;
  }
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
      --k;
    }
    hull[k++] = p;
  }
  const std::size_t lower = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
      --k;
    }
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {  // b > 0
  return -floor_div(-a, b);
}

// For each whole line u = first..last of a polygon (u the row, or with `by_column` the column),
// the first and last whole v whose point lies inside or on it; lo > hi where none does.
struct Spans {
  std::int64_t first = 0;
  std::vector<std::int64_t> lo, hi;
};
Spans lattice_spans(const std::vector<Point>& polygon, bool by_column) {
  const auto u_of = [by_column](const Point& p) { return by_column ? p.c : p.r; };
  const auto v_of = [by_column](const Point& p) { return by_column ? p.r : p.c; };
  std::int64_t umin = u_of(polygon[0]), umax = umin;
  for (const Point& p : polygon) {
    umin = std::min(umin, u_of(p));
    umax = std::max(umax, u_of(p));
  }
  Spans s;
  s.first = ceil_div(umin, 2);
  const std::int64_t last = floor_div(umax, 2);
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(last - s.first + 1, 0));
  s.lo.assign(n, INT64_MAX);
  s.hi.assign(n, INT64_MIN);
  for (std::size_t e = 0; e < polygon.size(); ++e) {
    Point a = polygon[e];
    Point b = polygon[(e + 1) % polygon.size()];
    if (u_of(a) > u_of(b)) {
      std::swap(a, b);
    }
    const std::int64_t du = u_of(b) - u_of(a);
    for (std::int64_t line = ceil_div(u_of(a), 2); 2 * line <= u_of(b); ++line) {
      const auto k = static_cast<std::size_t>(line - s.first);
      std::int64_t vlo, vhi;
      if (du == 0) {
        vlo = ceil_div(std::min(v_of(a), v_of(b)), 2);
        vhi = floor_div(std::max(v_of(a), v_of(b)), 2);
      } else {
        // v at this line, times du: v_a du + (v_b - v_a)(2 line - u_a); halved for pixels.
        const std::int64_t num = v_of(a) * du + (v_of(b) - v_of(a)) * (2 * line - u_of(a));
        vlo = ceil_div(num, 2 * du);
        vhi = floor_div(num, 2 * du);
      }
      s.lo[k] = std::min(s.lo[k], vlo);
      s.hi[k] = std::max(s.hi[k], vhi);
    }
  }
  return s;
}

}  // namespace

ConvexMeasures convex_measures(const RegionPass& region, bool feret) {
  // The edge midpoints of each row's first and last pixel: every other pixel's lie between them.
  std::vector<Point> points;
  const auto add_pixel = [&points](std::int64_t y, std::int64_t x) {
    points.push_back({2 * y - 1, 2 * x});
    points.push_back({2 * y + 1, 2 * x});
    points.push_back({2 * y, 2 * x - 1});
    points.push_back({2 * y, 2 * x + 1});
  };
  const std::vector<Run>& runs = region.runs;
  for (std::size_t i = 0; i < runs.size();) {
    std::size_t j = i;
    while (j + 1 < runs.size() && runs[j + 1].y == runs[i].y) {
      ++j;
    }
    add_pixel(runs[i].y, runs[i].start);
    if (runs[j].end - 1 != runs[i].start) {
      add_pixel(runs[i].y, runs[j].end - 1);
    }
    i = j + 1;
  }
  const std::vector<Point> hull = hull_of(std::move(points));
  ConvexMeasures m;
  const Spans rows = lattice_spans(hull, false);
  for (std::size_t k = 0; k < rows.lo.size(); ++k) {
    m.area += std::max<std::int64_t>(rows.hi[k] - rows.lo[k] + 1, 0);
  }
  if (!feret) {
    return m;
  }
  // The hull image's rows and columns are runs, so its boundary crossings are the midpoints
  // just outside each row's and each column's ends.
  const Spans columns = lattice_spans(hull, true);
  std::vector<Point> crossings;
  for (std::size_t k = 0; k < rows.lo.size(); ++k) {
    if (rows.lo[k] <= rows.hi[k]) {
      const std::int64_t r = 2 * (rows.first + static_cast<std::int64_t>(k));
      crossings.push_back({r, 2 * rows.lo[k] - 1});
      crossings.push_back({r, 2 * rows.hi[k] + 1});
    }
  }
  for (std::size_t k = 0; k < columns.lo.size(); ++k) {
    if (columns.lo[k] <= columns.hi[k]) {
      const std::int64_t c = 2 * (columns.first + static_cast<std::int64_t>(k));
      crossings.push_back({2 * columns.lo[k] - 1, c});
      crossings.push_back({2 * columns.hi[k] + 1, c});
    }
  }
  const std::vector<Point> outer = hull_of(std::move(crossings));
  std::int64_t longest = 0;
  for (std::size_t a = 0; a < outer.size(); ++a) {
    for (std::size_t b = a + 1; b < outer.size(); ++b) {
      const std::int64_t dr = outer[a].r - outer[b].r;
      const std::int64_t dc = outer[a].c - outer[b].c;
      longest = std::max(longest, dr * dr + dc * dc);
    }
  }
  m.feret_diameter = std::sqrt(static_cast<double>(longest) / 4.0);
  return m;
}

std::int64_t filled_area(const RegionPass& region) {
  // The gaps of each row of the box between the region's runs, joined across rows where they
  // touch through a side or a corner; a gap on the box's edge lets its component out.
  struct Gap {
    int start, end;
    std::size_t id;
  };
  std::vector<std::size_t> parent;
  std::vector<std::int64_t> length;
  std::vector<char> open;  // reaches the box's edge
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  std::vector<Gap> previous, current;
  const std::vector<Run>& runs = region.runs;
  std::size_t next = 0;
  for (int y = region.top; y <= region.bottom; ++y) {
    current.clear();
    int x = region.left;
    const auto add_gap = [&](int start, int end) {
      if (start >= end) {
        return;
      }
      const std::size_t id = parent.size();
      parent.push_back(id);
      length.push_back(end - start);
      open.push_back(y == region.top || y == region.bottom || start == region.left ||
                     end == region.right + 1);
      current.push_back({start, end, id});
    };
    while (next < runs.size() && runs[next].y == y) {
      add_gap(x, runs[next].start);
      x = runs[next].end;
      ++next;
    }
    add_gap(x, region.right + 1);
    std::size_t p = 0;
    for (const Gap& g : current) {
      while (p < previous.size() && previous[p].end < g.start) {
        ++p;
      }
      for (std::size_t q = p; q < previous.size() && previous[q].start <= g.end; ++q) {
        const std::size_t a = root(g.id);
        const std::size_t b = root(previous[q].id);
        if (a != b) {
          parent[a] = b;
          open[b] = open[b] || open[a];
          length[b] += length[a];
        }
      }
    }
    previous.swap(current);
  }
  std::int64_t holes = 0;
  for (std::size_t i = 0; i < parent.size(); ++i) {
    if (parent[i] == i && open[i] == 0) {
      holes += length[i];
    }
  }
  return region.area + holes;
}

}  // namespace binimg::detail
