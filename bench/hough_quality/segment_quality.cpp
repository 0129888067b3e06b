// How well hough_segments finds the segments of generated images (scenes.h), end points included,
// and, where OpenCV is built in, how well HoughLinesP does on the same images in the same run.
//
//   bench_segment_quality [IMAGES [SEED [verbose]]]     (300 images, seed 1 by default)
//
// A found segment matches a true one when their directions are within 3 degrees and both end
// points within max(5 px, 5 % of the true length) of the true ends, one to one, the closest pairs
// first. Segments whose line lies beyond the plane's rho range cannot be found by the plane's
// lines and are left out of the truth (their count is printed). Printed, for each detector:
// precision, recall, F1 and unmatched segments per image by noise level, recall by kind of
// segment, and the time per image (median and mean, wall clock); for ours also the lines alone
// (votes, peaks and listing, what the peak benchmark times) and the ratio of the medians.
//
// HoughLinesP's settings are those that score best (F1) over a small grid on a separate set of
// images (a fifth as many, seed + 1000), on the binary image as it is.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_geometry.h"
#include "binimg/hough_lines.h"
#include "binimg/hough_segments.h"
#include "binimg/image.h"
#include "scenes.h"

#if defined(BINIMG_BENCH_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace scenes;

struct Found {
  double x0, y0, x1, y1;
};

struct Sample {
  Scene scene;
  binimg::Image image;
  std::vector<const Segment*> truth;  // within the plane's rho range
};

double median(std::vector<double> v) {
  if (v.empty()) {
    return 0.0;
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) {
    sum += x;
  }
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

std::vector<Sample> make_samples(int images, std::uint32_t seed, long& beyond) {
  const double levels[] = {0.0, 0.005, 0.01, 0.02, 0.03};
  std::mt19937 random(seed);
  std::vector<Sample> samples;
  for (int n = 0; n < images; ++n) {
    Sample sample;
    sample.scene = make_scene(random, levels[n % 5]);
    sample.image = render(sample.scene, random);
    samples.push_back(std::move(sample));
  }
  for (Sample& sample : samples) {
    const Scene& scene = sample.scene;
    const double S = binimg::hough_rho_limit(scene.width, scene.height);
    const double rho_min = binimg::hough_rho(0, S) - binimg::hough_rho_step(S) / 2;
    const double rho_max =
        binimg::hough_rho(binimg::kPlaneHeight - 1, S) + binimg::hough_rho_step(S) / 2;
    for (const Segment& s : scene.segments) {
      if (s.rho >= rho_min && s.rho <= rho_max) {
        sample.truth.push_back(&s);
      } else {
        ++beyond;
      }
    }
  }
  return samples;
}

// The end-point distance of a found segment from a true one, its ends taken in the better order;
// false when the directions differ by more than 3 degrees or an end lies beyond the tolerance.
bool matches(const Found& f, const Segment& s, double& cost) {
  const double a = std::atan2(f.y1 - f.y0, f.x1 - f.x0);
  const double b = std::atan2(s.y1 - s.y0, s.x1 - s.x0);
  double turn = std::fmod(std::fabs(a - b), kPi);
  turn = std::min(turn, kPi - turn);
  if (turn > 3.0 * kPi / 180.0) {
    return false;
  }
  const double tolerance = std::max(5.0, 0.05 * std::hypot(s.x1 - s.x0, s.y1 - s.y0));
  const double same =
      std::max(std::hypot(f.x0 - s.x0, f.y0 - s.y0), std::hypot(f.x1 - s.x1, f.y1 - s.y1));
  const double crossed =
      std::max(std::hypot(f.x0 - s.x1, f.y0 - s.y1), std::hypot(f.x1 - s.x0, f.y1 - s.y0));
  cost = std::min(same, crossed);
  return cost <= tolerance;
}

struct Score {
  Tally by_level[5];
  long kind_truth[kKinds + 1] = {}, kind_matched[kKinds + 1] = {};  // the last: long (>= 80 px)
  std::vector<double> seconds;

  void add(const Sample& sample, int level, const std::vector<Found>& found, bool verbose, int n) {
    struct Pair {
      double cost;
      std::size_t f, s;
    };
    std::vector<Pair> pairs;
    for (std::size_t f = 0; f < found.size(); ++f) {
      for (std::size_t s = 0; s < sample.truth.size(); ++s) {
        double cost = 0;
        if (matches(found[f], *sample.truth[s], cost)) {
          pairs.push_back({cost, f, s});
        }
      }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
    std::vector<bool> f_used(found.size()), s_used(sample.truth.size());
    long matched = 0;
    for (const Pair& p : pairs) {
      if (!f_used[p.f] && !s_used[p.s]) {
        f_used[p.f] = s_used[p.s] = true;
        ++matched;
      }
    }
    for (std::size_t s = 0; s < sample.truth.size(); ++s) {
      const Segment& g = *sample.truth[s];
      for (int k = 0; k < kKinds; ++k) {
        if (g.kind[k]) {
          ++kind_truth[k];
          kind_matched[k] += s_used[s] ? 1 : 0;
        }
      }
      if (!g.kind[kShort]) {
        ++kind_truth[kKinds];
        kind_matched[kKinds] += s_used[s] ? 1 : 0;
      }
      if (verbose) {
        std::printf("image %d: true (%.1f, %.1f)-(%.1f, %.1f) width %d%s%s\n", n, g.x0, g.y0, g.x1,
                    g.y1, g.thick, g.kind[kParallel] ? " parallel" : "",
                    g.dash_on ? " dashed" : "");
      }
      if (verbose && !s_used[s]) {
        std::printf("image %d (noise %.3f): missed (%.1f, %.1f)-(%.1f, %.1f) width %d%s%s\n", n,
                    sample.scene.noise, g.x0, g.y0, g.x1, g.y1, g.thick,
                    g.kind[kParallel] ? " parallel" : "", g.dash_on ? " dashed" : "");
      }
    }
    if (verbose) {
      for (std::size_t f = 0; f < found.size(); ++f) {
        if (!f_used[f]) {
          std::printf("image %d (noise %.3f): extra (%.1f, %.1f)-(%.1f, %.1f)\n", n,
                      sample.scene.noise, found[f].x0, found[f].y0, found[f].x1, found[f].y1);
        }
      }
    }
    Tally& t = by_level[level];
    t.found += static_cast<long>(found.size());
    t.truth += static_cast<long>(sample.truth.size());
    t.matched += matched;
    ++t.images;
  }

  Tally all() const {
    Tally all;
    for (const Tally& t : by_level) {
      all.add(t);
    }
    return all;
  }

  void print(const char* title) const {
    std::printf("\n%s\n%-16s %6s %6s %6s  %9s %6s %6s %7s\n", title, "noise", "images", "true",
                "found", "precision", "recall", "F1", "extra");
    const double levels[] = {0.0, 0.5, 1.0, 2.0, 3.0};
    for (int l = 0; l < 5; ++l) {
      char name[32];
      std::snprintf(name, sizeof name, "%.1f %%", levels[l]);
      by_level[l].print(name);
    }
    all().print("all");
    std::printf("%-16s %6s %7s\n", "kind", "true", "recall");
    for (int k = 0; k <= kKinds; ++k) {
      std::printf("%-16s %6ld %7.3f\n", k < kKinds ? kKindNames[k] : "long (>= 80 px)",
                  kind_truth[k],
                  kind_truth[k] ? static_cast<double>(kind_matched[k]) / kind_truth[k] : 1.0);
    }
    std::printf("time per image: median %.4f s, mean %.4f s\n", median(seconds), mean(seconds));
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#if defined(BINIMG_BENCH_OPENCV)
struct PSettings {
  int threshold, min_length, max_gap;
};

std::vector<Found> hough_lines_p(const binimg::Image& image, const PSettings& p) {
  const cv::Mat mat(image.height(), image.width(), CV_8UC1, const_cast<std::uint8_t*>(image.row(0)),
                    static_cast<std::size_t>(image.stride()));
  std::vector<cv::Vec4i> lines;
  cv::HoughLinesP(mat, lines, 1.0, CV_PI / 180.0, p.threshold, p.min_length, p.max_gap);
  std::vector<Found> found;
  for (const cv::Vec4i& l : lines) {
    found.push_back({double(l[0]), double(l[1]), double(l[2]), double(l[3])});
  }
  return found;
}

PSettings tune_hough_lines_p(int images, std::uint32_t seed) {
  long beyond = 0;
  const std::vector<Sample> tuning = make_samples(std::max(10, images / 5), seed + 1000, beyond);
  PSettings best{50, 30, 10};
  double best_f1 = -1;
  for (const int threshold : {20, 40, 80, 120}) {
    for (const int min_length : {20, 40}) {
      for (const int max_gap : {3, 10, 20}) {
        const PSettings p{threshold, min_length, max_gap};
        Score score;
        for (std::size_t n = 0; n < tuning.size(); ++n) {
          score.add(tuning[n], static_cast<int>(n % 5), hough_lines_p(tuning[n].image, p), false,
                    0);
        }
        const Tally t = score.all();
        const double pr = t.found ? double(t.matched) / t.found : 1.0;
        const double rc = t.truth ? double(t.matched) / t.truth : 1.0;
        const double f1 = pr + rc > 0 ? 2 * pr * rc / (pr + rc) : 0.0;
        if (f1 > best_f1) {
          best_f1 = f1;
          best = p;
        }
      }
    }
  }
  return best;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::atoi(argv[1]) : 300;
  const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 1);
  const bool verbose = argc > 3;
  long beyond = 0;
  const std::vector<Sample> samples = make_samples(images, seed, beyond);
  long truth = 0;
  for (const Sample& s : samples) {
    truth += static_cast<long>(s.truth.size());
  }
  std::printf("%d images, seed %u: %ld segments, %ld beyond the plane's rho range left out\n",
              images, seed, truth, beyond);

  Score ours;
  std::vector<double> lines_alone;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const binimg::Image& image = samples[n].image;
    // The lines alone, as the peak benchmark times them.
    auto start = std::chrono::steady_clock::now();
    {
      const binimg::HoughVotes votes = binimg::hough_votes(image);
      const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, votes);
      const std::vector<binimg::Peak> listed = binimg::hough_list_peaks(peaks.plane);
    }
    lines_alone.push_back(seconds_since(start));
    start = std::chrono::steady_clock::now();
    const binimg::HoughVotes votes = binimg::hough_votes(image);
    const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, votes);
    const std::vector<binimg::HoughSegment> segments = binimg::hough_segments(image, peaks.lines);
    ours.seconds.push_back(seconds_since(start));
    std::vector<Found> found;
    for (const binimg::HoughSegment& s : segments) {
      found.push_back({s.x0, s.y0, s.x1, s.y1});
    }
    ours.add(samples[n], static_cast<int>(n % 5), found, verbose, static_cast<int>(n));
  }
  ours.print("hough_segments (default max_gap 12, min_length 20)");
  std::printf(
      "the lines alone (votes, peaks, listing): median %.4f s, mean %.4f s; "
      "segments / lines alone, medians: %.2f\n",
      median(lines_alone), mean(lines_alone),
      median(ours.seconds) / std::max(1e-12, median(lines_alone)));

#if defined(BINIMG_BENCH_OPENCV)
  const PSettings p = tune_hough_lines_p(images, seed);
  Score theirs;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Found> found = hough_lines_p(samples[n].image, p);
    theirs.seconds.push_back(seconds_since(start));
    theirs.add(samples[n], static_cast<int>(n % 5), found, false, static_cast<int>(n));
  }
  char title[128];
  std::snprintf(title, sizeof title,
                "cv::HoughLinesP (rho 1, theta 1 degree, threshold %d, minLineLength %d, "
                "maxLineGap %d; %d threads)",
                p.threshold, p.min_length, p.max_gap, cv::getNumThreads());
  theirs.print(title);
#endif
  return 0;
}
