// binimg::rotate_into (rotator's forward map, the clean-up included) and binimg::rotate_inverse
// (nearest neighbour by inverse mapping) against OpenCV's warpAffine (nearest neighbour, outside
// black, one thread) on the same images and angles (30 degrees, and 90 on the checker).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "binimg/rotate.h"

#ifdef BINIMG_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

enum Kind : int { kChecker, kBlack, kNoise };

// A checker of 16-pixel squares with a third of them white, all black, or white noise at one
// half (the worst case for the clean-up).
binimg::Image make_image(Kind kind, int side) {
  binimg::Image image(side, side);
  std::uint32_t state = 12345;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      state = state * 1664525u + 1013904223u;
      const bool white = kind == kChecker ? (r / 16 + c / 16) % 3 == 0
                         : kind == kNoise ? (state >> 31) != 0
                                          : false;
      image[r][c] = white ? 255 : 0;
    }
  }
  return image;
}

const char* kind_name(Kind kind) {
  return kind == kChecker ? "checker" : kind == kBlack ? "black" : "noise";
}

void BM_Rotate(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(1));
  const int side = static_cast<int>(state.range(0));
  const auto degrees = static_cast<double>(state.range(2));
  const binimg::Image source = make_image(kind, side);
  binimg::Image target(side, side);
  for (auto _ : state) {
    binimg::rotate_into(source, target, degrees);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetLabel(kind_name(kind));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

void sizes_and_kinds(benchmark::internal::Benchmark* b) {
  for (const int side : {1024, 4096, 8192}) {
    for (const int kind : {kChecker, kBlack, kNoise}) {
      b->Args({side, kind, 30});
    }
    b->Args({side, kChecker, 90});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Rotate)->Apply(sizes_and_kinds);

// The same job as warpAffine's: each result pixel from its source pixel, a new image each time.
void BM_RotateInverse(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(1));
  const int side = static_cast<int>(state.range(0));
  const auto degrees = static_cast<double>(state.range(2));
  const binimg::Image source = make_image(kind, side);
  for (auto _ : state) {
    binimg::Image target = binimg::rotate_inverse(source, degrees);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetLabel(kind_name(kind));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}
BENCHMARK(BM_RotateInverse)->Apply(sizes_and_kinds);

#ifdef BINIMG_BENCH_OPENCV
void BM_WarpAffine(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto kind = static_cast<Kind>(state.range(1));
  const int side = static_cast<int>(state.range(0));
  const auto degrees = static_cast<double>(state.range(2));
  binimg::Image image = make_image(kind, side);
  const cv::Mat source(side, side, CV_8UC1, image.data());
  cv::Mat target(side, side, CV_8UC1);
  // OpenCV's positive angle turns counter-clockwise on screen.
  const cv::Point2f centre(static_cast<float>(side / 2), static_cast<float>(side / 2));
  const cv::Mat turn = cv::getRotationMatrix2D(centre, -degrees, 1.0);
  for (auto _ : state) {
    cv::warpAffine(source, target, turn, source.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    benchmark::DoNotOptimize(target.data);
  }
  state.SetLabel(kind_name(kind));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}
BENCHMARK(BM_WarpAffine)->Apply(sizes_and_kinds);
#endif

}  // namespace
