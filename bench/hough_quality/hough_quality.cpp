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
#include "scenes.h"

namespace {

using namespace scenes;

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
