// The reading of image files, from a file as the command reads them: a 600 dpi A4 Group 4 page
// (BINIMG_BENCH_G4_FILE names it; g4_read.py writes it and sets PIL beside these rows), straight
// into the binary image and as grey values.
//   bench_image_files --benchmark_filter=G4
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "binimg/image_file.h"

namespace {

const char* g4_file(benchmark::State& state) {
  const char* const path = std::getenv("BINIMG_BENCH_G4_FILE");
  if (path == nullptr) {
    state.SkipWithError(
        "set BINIMG_BENCH_G4_FILE to a Group 4 TIFF (bench/image_files/g4_read.py)");
  }
  return path;
}

void BM_G4_read_binary(benchmark::State& state) {
  const char* const path = g4_file(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::read_binary(path));
  }
}
BENCHMARK(BM_G4_read_binary)->Unit(benchmark::kMillisecond);

void BM_G4_read_grey(benchmark::State& state) {
  const char* const path = g4_file(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::read_grey(path));
  }
}
BENCHMARK(BM_G4_read_grey)->Unit(benchmark::kMillisecond);

}  // namespace
