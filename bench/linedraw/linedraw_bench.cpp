// Listing and drawing over a 4096 x 4096 original: 100 listed peaks among N further cells of
// exactly 10 votes, each of which draws a line too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>

#include "inverse_hough.h"

using namespace linedraw;

namespace {

void BM_InverseHoughTransform(benchmark::State& state) {
  const long peaks = 100;
  const long drawn = state.range(0);
  const long cells = 360L * 720;
  const long total = peaks + drawn;
  size_image1(360, 720);
  for (long i = 0; i < total; ++i) {
    const long cell = i * cells / total;
    const bool peak = i * peaks / total != (i + 1) * peaks / total;
    image1[cell / 360][cell % 360] = peak ? static_cast<unsigned char>(11 + i % 245) : 10;
  }
  size_image2(4096, 4096);
  size_image3(4096, 4096);
  {
    const QuietConsole quiet;
    for (auto _ : state) {
      inverse_Hough_transform();
    }
  }
  state.counters["lines"] = static_cast<double>(total);
}
BENCHMARK(BM_InverseHoughTransform)->Arg(0)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
