// Voting and peak keeping for a 2048 x 2048 image of twelve thin straight segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "forward_hough.h"

using namespace houghplane;

namespace {

// The fixed seed and the plain modulo on mt19937 output give the same image for a given side on
// every run, so timings stay comparable.
std::vector<unsigned char> lines_image(int side) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 0);
  std::mt19937 random(12345);
  const auto at = [&] { return static_cast<double>(random() % static_cast<unsigned>(side)); };
  for (int i = 0; i < 12; ++i) {
    const double x0 = at(), y0 = at(), x1 = at(), y1 = at();
    // Steps exceed the segment's length, so neighbouring points lie under one pixel apart and
    // leave no gaps: (0,0) to (3,4) has length 5 and takes 6 steps. The added 1 also avoids
    // dividing by zero when both ends coincide.
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
    for (int k = 0; k <= steps; ++k) {
      const long x = std::lround(x0 + (x1 - x0) * k / steps);
      const long y = std::lround(y0 + (y1 - y0) * k / steps);
      // Needs no bounds check, since both ends lie in 0 to side - 1 and so do the points between.
      pixels[static_cast<std::size_t>(y * side + x)] = 255;
    }
  }
  return pixels;
}

// Fills the shared image1, which must happen before vote_lines(), as that takes no arguments.
void load(const std::vector<unsigned char>& pixels, int side) {
  size_image1(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      image1[y][x] = pixels[static_cast<std::size_t>(y * side + x)];
    }
  }
  plane_geometry();
}

void BM_VoteLines(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  load(lines_image(side), side);
  for (auto _ : state) {
    vote_lines();
  }
  state.counters["white"] = white_pixels;
  // Inverting votes per second gives seconds per vote: 1,000,000 votes in 2 ms yield 2e-9.
  state.counters["ns_per_vote"] =
      benchmark::Counter(360.0 * white_pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoteLines)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_KeepPeaks(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<unsigned char> pixels = lines_image(side);
  load(pixels, side);
  // Votes once outside the loop, so only keep_peaks() is timed.
  vote_lines();
  for (auto _ : state) {
    keep_peaks();
  }
  state.counters["kept"] = cells_kept;
}
BENCHMARK(BM_KeepPeaks)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
