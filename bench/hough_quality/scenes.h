// The generated images of the Hough quality benchmarks, with their known segments: each image
// (256 to 1024 pixels a side) holds 2 to 12 segments of 40 pixels up to the diagonal, 1 to 4
// pixels wide, a quarter of them at exactly 0, 45, 90 or 135 degrees, some dashed, some with a
// near-parallel partner 3 to 18 pixels away, over salt noise of the given share of the pixels.
// make_scene draws the segments, render the image, both from one random sequence: the same seed
// gives the same images.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "binimg/image.h"

namespace scenes {

inline constexpr double kPi = 3.14159265358979323846;

enum Kind { kShort, kThick, kAxis, kParallel, kDashed, kCrossing, kKinds };
inline const char* const kKindNames[kKinds] = {
    "short (< 80 px)", "thick (3-4 px)", "at 0/45/90/135", "near-parallel", "dashed", "crossing"};

struct Segment {
  double x0, y0, x1, y1;
  int thick;
  int dash_on = 0, dash_off = 0;  // 0: solid
  bool kind[kKinds] = {};
  double theta = 0, rho = 0;  // its line: theta in [0, 180) degrees
};

struct Scene {
  int width = 0, height = 0;
  double noise = 0;
  std::vector<Segment> segments;
};

inline void set_line(Segment& s) {
  // The normal's angle, folded into [0, 180).
  double a = std::atan2(s.x1 - s.x0, -(s.y1 - s.y0));
  if (a < 0) {
    a += kPi;
  }
  if (a >= kPi) {
    a -= kPi;
  }
  s.theta = a * 180.0 / kPi;
  s.rho = s.x0 * std::cos(a) + s.y0 * std::sin(a);
}

inline bool crosses(const Segment& a, const Segment& b) {
  const auto side = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  const double d1 = side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
  const double d2 = side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
  const double d3 = side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
  const double d4 = side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
  return d1 * d2 < 0 && d3 * d4 < 0;
}

// A segment of the given length and direction, placed wholly inside the image (shortened when
// the direction does not allow the length).
inline Segment place(std::mt19937& random, int width, int height, double length, double angle,
                     int thick) {
  const double dx = std::cos(angle);
  const double dy = std::sin(angle);
  const double margin = 2.0 + thick;
  const double room_x = width - 2 * margin;
  const double room_y = height - 2 * margin;
  double fit = length;
  if (std::fabs(dx) * fit > room_x) {
    fit = room_x / std::fabs(dx);
  }
  if (std::fabs(dy) * fit > room_y) {
    fit = room_y / std::fabs(dy);
  }
  const double span_x = std::fabs(dx) * fit;
  const double span_y = std::fabs(dy) * fit;
  std::uniform_real_distribution<double> ux(margin + span_x / 2, width - margin - span_x / 2);
  std::uniform_real_distribution<double> uy(margin + span_y / 2, height - margin - span_y / 2);
  const double cx = ux(random);
  const double cy = uy(random);
  Segment s{cx - dx * fit / 2, cy - dy * fit / 2, cx + dx * fit / 2, cy + dy * fit / 2, thick};
  return s;
}

inline Scene make_scene(std::mt19937& random, double noise) {
  Scene scene;
  scene.width = std::uniform_int_distribution<int>(256, 1024)(random);
  scene.height = std::uniform_int_distribution<int>(256, 1024)(random);
  scene.noise = noise;
  const double diagonal = std::hypot(scene.width, scene.height);
  const int count = std::uniform_int_distribution<int>(2, 12)(random);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  while (static_cast<int>(scene.segments.size()) < count) {
    const double length =
        unit(random) < 0.3 ? 40 + 40 * unit(random) : 80 + (diagonal - 80) * unit(random);
    const int thick = std::uniform_int_distribution<int>(1, 4)(random);
    const bool on_axis = unit(random) < 0.25;
    const double angle =
        on_axis ? std::uniform_int_distribution<int>(0, 3)(random) * kPi / 4 : unit(random) * kPi;
    Segment s = place(random, scene.width, scene.height, length, angle, thick);
    s.kind[kAxis] = on_axis;
    if (unit(random) < 0.15) {
      s.dash_on = std::uniform_int_distribution<int>(8, 20)(random);
      s.dash_off = std::uniform_int_distribution<int>(4, 10)(random);
      s.kind[kDashed] = true;
    }
    scene.segments.push_back(s);
    if (unit(random) < 0.2 && static_cast<int>(scene.segments.size()) < count) {
      // A partner 3 to 18 px to one side, up to half a degree off, of its own length.
      const double gap = 3 + 15 * unit(random);
      const double turn = (unit(random) - 0.5) * kPi / 180.0;
      const double nx = -std::sin(angle);
      const double ny = std::cos(angle);
      const double cx = (s.x0 + s.x1) / 2 + nx * gap;
      const double cy = (s.y0 + s.y1) / 2 + ny * gap;
      const double partner_length =
          std::min(std::hypot(s.x1 - s.x0, s.y1 - s.y0), 60 + (diagonal - 60) * unit(random));
      const double dx = std::cos(angle + turn) * partner_length / 2;
      const double dy = std::sin(angle + turn) * partner_length / 2;
      Segment p{cx - dx, cy - dy, cx + dx, cy + dy,
                std::uniform_int_distribution<int>(1, 4)(random)};
      const double m = 2.0 + p.thick;
      const auto inside = [&](double x, double y) {
        return x >= m && y >= m && x <= scene.width - m && y <= scene.height - m;
      };
      if (inside(p.x0, p.y0) && inside(p.x1, p.y1)) {
        p.kind[kParallel] = true;
        scene.segments.back().kind[kParallel] = true;
        scene.segments.push_back(p);
      }
    }
  }
  for (std::size_t i = 0; i < scene.segments.size(); ++i) {
    Segment& s = scene.segments[i];
    set_line(s);
    s.kind[kShort] = std::hypot(s.x1 - s.x0, s.y1 - s.y0) < 80;
    s.kind[kThick] = s.thick >= 3;
    for (std::size_t j = 0; j < scene.segments.size(); ++j) {
      if (j != i && crosses(s, scene.segments[j])) {
        s.kind[kCrossing] = true;
      }
    }
  }
  return scene;
}

inline binimg::Image render(const Scene& scene, std::mt19937& random) {
  binimg::Image image(scene.width, scene.height);
  for (const Segment& s : scene.segments) {
    const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    const double half = s.thick / 2.0;
    const int x_lo = std::max(0, static_cast<int>(std::min(s.x0, s.x1) - half - 1));
    const int x_hi = std::min(scene.width - 1, static_cast<int>(std::max(s.x0, s.x1) + half + 1));
    const int y_lo = std::max(0, static_cast<int>(std::min(s.y0, s.y1) - half - 1));
    const int y_hi = std::min(scene.height - 1, static_cast<int>(std::max(s.y0, s.y1) + half + 1));
    for (int y = y_lo; y <= y_hi; ++y) {
      for (int x = x_lo; x <= x_hi; ++x) {
        const double u = ((x - s.x0) * (s.x1 - s.x0) + (y - s.y0) * (s.y1 - s.y0)) / length;
        const double across = ((x - s.x0) * (s.y1 - s.y0) - (y - s.y0) * (s.x1 - s.x0)) / length;
        if (u < 0 || u > length || std::fabs(across) > half) {
          continue;
        }
        if (s.dash_on > 0 && std::fmod(u, s.dash_on + s.dash_off) >= s.dash_on) {
          continue;
        }
        image[y][x] = binimg::kForeground;
      }
    }
  }
  const auto salt = static_cast<long>(scene.noise * scene.width * scene.height);
  std::uniform_int_distribution<int> ux(0, scene.width - 1);
  std::uniform_int_distribution<int> uy(0, scene.height - 1);
  for (long i = 0; i < salt; ++i) {
    const int x = ux(random);
    const int y = uy(random);
    image[y][x] = binimg::kForeground;
  }
  return image;
}

// Found, true and matched counts over some images, printed as precision, recall, F1 and the
// found ones unmatched per image.
struct Tally {
  long found = 0, truth = 0, matched = 0, images = 0;
  void print(const char* name) const {
    const double p = found ? static_cast<double>(matched) / found : 1.0;
    const double r = truth ? static_cast<double>(matched) / truth : 1.0;
    const double f = p + r > 0 ? 2 * p * r / (p + r) : 0.0;
    std::printf("%-16s %6ld %6ld %6ld  %9.3f %6.3f %6.3f %7.2f\n", name, images, truth, found, p, r,
                f, images ? static_cast<double>(found - matched) / images : 0.0);
  }
  void add(const Tally& o) {
    found += o.found;
    truth += o.truth;
    matched += o.matched;
    images += o.images;
  }
};

}  // namespace scenes
