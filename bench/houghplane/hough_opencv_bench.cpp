// The vote plane against OpenCV's cv::HoughLines on the same line images, in one process: ns per
// vote (a vote is one white pixel in one of the 360 angle columns). cv::HoughLines is given the
// same plane (theta steps of half a degree, rho steps of (W + H) / 540 pixels) and a threshold
// that keeps few lines, so its time is mostly its voting, as ours is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "binimg/hough.h"

namespace {

// Twelve thin segments, as bench_houghplane draws them, over `noise` white pixels in a thousand.
binimg::Image lines_image(int side, int noise) {
  binimg::Image image(side, side);
  std::mt19937 random(12345);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      image[y][x] = random() % 1000 < static_cast<unsigned>(noise) ? 255 : 0;
    }
  }
  const auto at = [&] { return static_cast<double>(random() % static_cast<unsigned>(side)); };
  for (int i = 0; i < 12; ++i) {
    const double x0 = at(), y0 = at(), x1 = at(), y1 = at();
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
    for (int k = 0; k <= steps; ++k) {
      const long x = std::lround(x0 + (x1 - x0) * k / steps);
      const long y = std::lround(y0 + (y1 - y0) * k / steps);
      image[static_cast<int>(y)][static_cast<int>(x)] = 255;
    }
  }
  return image;
}

void per_vote(benchmark::State& state, double white) {
  state.counters["white"] = white;
  state.counters["ns_per_vote"] =
      benchmark::Counter(360.0 * white * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_BinimgVotes(benchmark::State& state) {
  const binimg::Image image =
      lines_image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::uint64_t white = 0;
  for (auto _ : state) {
    const binimg::HoughVotes votes = binimg::hough_votes(image);
    white = votes.white_pixels;
    benchmark::DoNotOptimize(votes.votes.data());
  }
  per_vote(state, static_cast<double>(white));
}

void BM_OpenCVHoughLines(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  binimg::Image image = lines_image(side, static_cast<int>(state.range(1)));
  const cv::Mat mat(side, side, CV_8UC1, image.data());
  const double rho_step = binimg::hough_rho_step(binimg::hough_rho_limit(side, side));
  std::vector<cv::Vec2f> lines;
  for (auto _ : state) {
    cv::HoughLines(mat, lines, rho_step, CV_PI / 360, side / 4);
    benchmark::DoNotOptimize(lines.data());
  }
  per_vote(state, cv::countNonZero(mat == 255));
}

// Side, and noise pixels in a thousand: the line images alone and over 1 % noise, where the votes
// outweigh the scan of the image.
#define HOUGH_CASES Args({2048, 0})->Args({8192, 0})->Args({2048, 10})->Args({8192, 10})
BENCHMARK(BM_BinimgVotes)->HOUGH_CASES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVHoughLines)->HOUGH_CASES->Unit(benchmark::kMillisecond);

}  // namespace
