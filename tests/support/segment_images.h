// Synthetic images of known straight segments with scattered noise pixels, and the geometry of a
// plane cell's line, for checking that each segment gives one peak that lies on it.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace segments {

struct Segment {
  double x0, y0, x1, y1;
  double thick;  // width in pixels
};

struct Picture {
  const char* name;
  int width, height;
  std::vector<Segment> segments;
  int noise;  // scattered white pixels
};

// Pixels (row by row, 0 or 255) of the picture: every pixel within thick / 2 of a segment, then
// the noise pixels at places drawn from a fixed seed.
inline std::string pixels(const Picture& p) {
  std::string bytes(static_cast<std::size_t>(p.width * p.height), '\0');
  for (const Segment& s : p.segments) {
    const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const double u = ((x - s.x0) * (s.x1 - s.x0) + (y - s.y0) * (s.y1 - s.y0)) / length;
        const double across = ((x - s.x0) * (s.y1 - s.y0) - (y - s.y0) * (s.x1 - s.x0)) / length;
        if (u >= 0 && u <= length && std::fabs(across) <= s.thick / 2) {
          bytes[static_cast<std::size_t>(y * p.width + x)] = '\xff';
        }
      }
    }
  }
  std::mt19937 random(20240601);
  for (int i = 0; i < p.noise; ++i) {
    const auto x = static_cast<int>(random() % static_cast<std::uint32_t>(p.width));
    const auto y = static_cast<int>(random() % static_cast<std::uint32_t>(p.height));
    bytes[static_cast<std::size_t>(y * p.width + x)] = '\xff';
  }
  return bytes;
}

// How far the ends of s lie from the line of plane cell (rho index r, theta index t) over a
// W x H image: |x cos(theta) + y sin(theta) - rho| at the farther end.
inline double distance(const Segment& s, int r, int t, int width, int height) {
  const double theta = t * M_PI / 360.0;
  const double rho = 2.0 * ((r - 360.0) * (height + width) * (2.0 / 3.0) / 720.0);
  const auto off = [&](double x, double y) {
    return std::fabs(x * std::cos(theta) + y * std::sin(theta) - rho);
  };
  return std::max(off(s.x0, s.y0), off(s.x1, s.y1));
}

// Segments of several widths and directions (one nearly vertical, so its peak sits by the wrap
// of theta at 180 degrees), crossing each other, over light noise.
inline const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = {
      {"four strokes and 120 noise pixels",
       200,
       200,
       {{20, 30, 180, 50, 1.5},
        {30, 180, 170, 20, 2},
        {100, 10, 102, 190, 1},
        {10, 150, 190, 150, 1.5}},
       120},
      {"a wide image, strokes 1 to 3 wide, 200 noise pixels",
       256,
       160,
       {{10, 10, 240, 150, 1}, {30, 140, 90, 20, 2}, {120, 30, 250, 40, 3}, {60, 100, 200, 140, 1}},
       200},
      {"hairlines and 40 noise pixels",
       128,
       128,
       {{5, 5, 120, 100, 1}, {10, 120, 120, 110, 1}, {64, 5, 30, 120, 1}},
       40},
      // A short thick stroke's votes form a ridge of near-equal cells; the tallest lies about a
      // degree off, several pixels of rho at this distance from the origin.
      {"a short stroke 4 wide far from the origin", 311, 311, {{143.7, 206.3, 256.3, 265.1, 4}}, 0},
      // 61 pixels beside 3,700: the short one's votes would scale to under 11 of 255.
      {"a short stroke beside a very long one",
       960,
       400,
       {{20, 100, 940, 130, 4}, {300, 300, 350, 335, 1}},
       100},
      // 8 pixels apart are two rows of this plane, within a 5 x 5 neighbourhood.
      {"a hairline 8 pixels from a stroke 4 wide",
       1100,
       1100,
       {{200, 300, 546.4, 500, 4}, {244.9, 334.3, 493.5, 479.6, 1}},
       200},
  };
  return all;
}

}  // namespace segments
