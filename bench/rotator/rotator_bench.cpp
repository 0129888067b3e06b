// The rotation and clean-up step alone, on square images up to the full raster.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>

#include "rotation.h"

namespace {

using namespace rotator;

void BM_Normal(benchmark::State& state) {
  intial();
  const int side = static_cast<int>(state.range(0));
  size_image1(side, side);
  // A checker of 16-pixel squares, a third of them white.
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      image1[r][c] = (r / 16 + c / 16) % 3 == 0 ? 255 : 0;
    }
  }
  THITA = 30.0;
  const QuietConsole quiet;
  for (auto _ : state) {
    normal();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}
BENCHMARK(BM_Normal)->Arg(64)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
