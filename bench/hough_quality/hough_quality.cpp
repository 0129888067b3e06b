// How well houghplane's peaks, as linedraw lists them, find the segments of generated images.
//
//   bench_peak_quality [IMAGES [SEED [verbose]]]     (300 images, seed 1 by default)
//
// Each image (256 to 1024 pixels a side) holds 2 to 12 segments of 40 pixels up to the diagonal,
// 1 to 4 pixels wide, a quarter of them at exactly 0, 45, 90 or 135 degrees, some dashed, some
// with a near-parallel partner 3 to 18 pixels away, over salt noise of 0 to 3 % of the pixels.
// The library's hough_votes, hough_peak_plane and hough_list_peaks run on it (what houghplane and
// linedraw do, without the files), and the listed lines are matched one to one to the segments'
// lines: theta within 2 degrees and rho within max(3 px, two rows' spacing). Printed: precision,
// recall, F1 and unmatched lines per image by noise level, recall by kind of segment, and the
// time per image of the three steps (median and mean, wall clock).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_geometry.h"
#include "binimg/hough_lines.h"
#include "binimg/image.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

enum Kind { kShort, kThick, kAxis, kParallel, kDashed, kCrossing, kKinds };
const char* const kKindNames[kKinds] = {"short (< 80 px)", "thick (3-4 px)", "at 0/45/90/135",
                                        "near-parallel",   "dashed",         "crossing"};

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

void set_line(Segment& s) {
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

bool crosses(const Segment& a, const Segment& b) {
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
Segment place(std::mt19937& random, int width, int height, double length, double angle, int thick) {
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

Scene make_scene(std::mt19937& random, double noise) {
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

binimg::Image render(const Scene& scene, std::mt19937& random) {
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

// How far apart a found line and a true one are, in degrees and pixels, rho's sign turned when
// theta is compared across the wrap at 180 degrees.
bool matches(double theta_f, double rho_f, const Segment& s, double rho_tolerance, double& cost) {
  double dt = theta_f - s.theta;
  double rho_t = s.rho;
  if (dt > 90) {
    dt -= 180;
    rho_t = -rho_t;
  } else if (dt < -90) {
    dt += 180;
    rho_t = -rho_t;
  }
  const double dr = rho_f - rho_t;
  cost = std::fabs(dt) / 2.0 + std::fabs(dr) / rho_tolerance;
  return std::fabs(dt) <= 2.0 && std::fabs(dr) <= rho_tolerance;
}

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::atoi(argv[1]) : 300;
  const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 1);
  // A third argument: each unmatched line and each missed segment as well.
  const bool verbose = argc > 3;
  const double levels[] = {0.0, 0.005, 0.01, 0.02, 0.03};
  constexpr int kLevels = 5;
  std::mt19937 random(seed);
  Tally by_level[kLevels];
  long kind_truth[kKinds] = {}, kind_matched[kKinds] = {};
  long beyond = 0;
  std::vector<double> seconds;
  for (int n = 0; n < images; ++n) {
    const int level = n % kLevels;
    const Scene scene = make_scene(random, levels[level]);
    const binimg::Image image = render(scene, random);

    const auto start = std::chrono::steady_clock::now();
    const binimg::HoughVotes votes = binimg::hough_votes(image);
    const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, votes);
    const std::vector<binimg::Peak> listed = binimg::hough_list_peaks(peaks.plane);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    const double S = binimg::hough_rho_limit(scene.width, scene.height);
    const double tolerance = std::max(3.0, 2 * binimg::hough_rho_step(S));
    const double rho_min = binimg::hough_rho(0, S) - binimg::hough_rho_step(S) / 2;
    const double rho_max =
        binimg::hough_rho(binimg::kPlaneHeight - 1, S) + binimg::hough_rho_step(S) / 2;
    // The segments whose line the plane holds; the others cannot be found.
    std::vector<const Segment*> truth;
    for (const Segment& s : scene.segments) {
      if (s.rho >= rho_min && s.rho <= rho_max) {
        truth.push_back(&s);
      } else {
        ++beyond;
      }
    }
    // One to one, the closest pairs first.
    struct Pair {
      double cost;
      std::size_t f, s;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 0; f < listed.size(); ++f) {
      const double theta = binimg::hough_theta_degrees(listed[f].theta_index);
      const double rho = binimg::hough_rho(listed[f].rho_index, S);
      for (std::size_t s = 0; s < truth.size(); ++s) {
        double cost = 0;
        if (matches(theta, rho, *truth[s], tolerance, cost)) {
          pairs.push_back({cost, f, s});
        }
      }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
    std::vector<bool> f_used(listed.size()), s_used(truth.size());
    long matched = 0;
    for (const Pair& p : pairs) {
      if (!f_used[p.f] && !s_used[p.s]) {
        f_used[p.f] = s_used[p.s] = true;
        ++matched;
      }
    }
    if (verbose) {
      for (std::size_t f = 0; f < listed.size(); ++f) {
        if (!f_used[f]) {
          std::printf(
              "image %d (%d x %d, noise %.3f): extra t %d r %d votes %lld (theta %.1f rho %.1f)\n",
              n, scene.width, scene.height, scene.noise, listed[f].theta_index, listed[f].rho_index,
              static_cast<long long>(listed[f].votes),
              binimg::hough_theta_degrees(listed[f].theta_index),
              binimg::hough_rho(listed[f].rho_index, S));
        }
      }
      for (std::size_t s = 0; s < truth.size(); ++s) {
        if (!s_used[s]) {
          const Segment& g = *truth[s];
          std::printf("image %d: missed theta %.2f rho %.1f length %.0f width %d%s%s\n", n, g.theta,
                      g.rho, std::hypot(g.x1 - g.x0, g.y1 - g.y0), g.thick,
                      g.kind[kParallel] ? " parallel" : "", g.dash_on ? " dashed" : "");
        }
      }
    }
    for (std::size_t s = 0; s < truth.size(); ++s) {
      for (int k = 0; k < kKinds; ++k) {
        if (truth[s]->kind[k]) {
          ++kind_truth[k];
          kind_matched[k] += s_used[s] ? 1 : 0;
        }
      }
    }
    Tally& t = by_level[level];
    t.found += static_cast<long>(listed.size());
    t.truth += static_cast<long>(truth.size());
    t.matched += matched;
    ++t.images;
  }

  std::printf("%d images, seed %u; %ld segments beyond the plane's rho range left out\n\n", images,
              seed, beyond);
  std::printf("%-16s %6s %6s %6s  %9s %6s %6s %7s\n", "noise", "images", "true", "found",
              "precision", "recall", "F1", "extra");
  Tally all;
  for (int l = 0; l < kLevels; ++l) {
    char name[32];
    std::snprintf(name, sizeof name, "%.1f %%", levels[l] * 100);
    by_level[l].print(name);
    all.add(by_level[l]);
  }
  all.print("all");
  std::printf("\n%-16s %6s %7s\n", "kind", "true", "recall");
  for (int k = 0; k < kKinds; ++k) {
    std::printf("%-16s %6ld %7.3f\n", kKindNames[k], kind_truth[k],
                kind_truth[k] ? static_cast<double>(kind_matched[k]) / kind_truth[k] : 1.0);
  }
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (const double s : seconds) {
    sum += s;
  }
  std::printf("\ntime per image (votes + peaks + listing): median %.4f s, mean %.4f s\n",
              sorted.empty() ? 0.0 : sorted[sorted.size() / 2],
              seconds.empty() ? 0.0 : sum / static_cast<double>(seconds.size()));
  return 0;
}
