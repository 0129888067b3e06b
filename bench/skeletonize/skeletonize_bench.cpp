// thinning() against the full scan it replaces, on filled discs (make_bench_image discs N N, the
// file the whole-program table uses). The full scan takes minutes at 4096, so it runs once.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "thin_reference.h"
#include "thinning.h"

namespace {

using namespace skeletonize;

// Draws the discs image of the given side into image1 through the suite's reader; false when
// make_bench_image could not make it.
bool load_discs(int side) {
  const std::string name = "bench_discs_" + std::to_string(side) + ".pgm";
  const std::string command = std::string(BINIMG_BIN_DIR) + "/make_bench_image discs " +
                              std::to_string(side) + ' ' + std::to_string(side) + ' ' + name;
  if (std::system(command.c_str()) != 0) {
    return false;
  }
  std::snprintf(load_file_name, sizeof load_file_name, "%s", name.c_str());
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  const QuietConsole quiet;
  load_image_data();
  std::remove(name.c_str());
  return true;
}

std::vector<unsigned char> copy_of_image2() {
  std::vector<unsigned char> pixels;
  for (int row = 0; row < y_size2; ++row) {
    pixels.insert(pixels.end(), image2[row], image2[row] + x_size2);
  }
  return pixels;
}

void set_counters(benchmark::State& state) {
  std::size_t foreground = 0;
  for (int row = 0; row < y_size1; ++row) {
    for (int col = 0; col < x_size1; ++col) {
      foreground += image1[row][col] == binimg::kForeground;
    }
  }
  state.counters["foreground"] = static_cast<double>(foreground);
}

void BM_Thinning(benchmark::State& state) {
  if (!load_discs(static_cast<int>(state.range(0)))) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  {
    const QuietConsole quiet;
    for (auto _ : state) {
      thinning();
    }
  }
  set_counters(state);
}
BENCHMARK(BM_Thinning)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// One run each; the result is checked against thinning() afterwards, outside the timing.
void BM_ThinningFullScan(benchmark::State& state) {
  if (!load_discs(static_cast<int>(state.range(0)))) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  std::vector<unsigned char> full_scan;
  {
    const QuietConsole quiet;
    for (auto _ : state) {
      const binimg::Image thinned = binimg::reference::thin(image1_view());
      full_scan.assign(thinned.data(), thinned.data() + thinned.width() * thinned.height());
    }
    thinning();
  }
  if (copy_of_image2() != full_scan) {
    state.SkipWithError("thinning() and the full scan differ");
    return;
  }
  set_counters(state);
}
BENCHMARK(BM_ThinningFullScan)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
