// The matching step on full-size lists. Counter `exhaustive`: the n!/(n-m)! pairings that
// trying every pairing scores.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>
#include <filesystem>

#include "matching.h"
#include "peak_list.h"
#include "synthetic_peaks.h"

namespace {

using namespace peakpair;

void load(const synthetic::PeakList& list, int (&data)[3][kMaxPeaks], int& count) {
  count = static_cast<int>(list.size());
  for (int i = 0; i < count; ++i) {
    data[0][i] = list[static_cast<std::size_t>(i)].rho;
    data[1][i] = list[static_cast<std::size_t>(i)].theta;
    data[2][i] = list[static_cast<std::size_t>(i)].votes;
  }
}

double pairings(int m, int n) {
  double count = 1;
  for (int k = 0; k < m; ++k) {
    count *= n - k;
  }
  return count;
}

// Runs the matching on the lists already loaded, writing "TP.txt" in a scratch folder.
void run_matching(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::current_path();
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "peakpair_bench";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  {
    const QuietConsole quiet;
    for (auto _ : state) {
      Temp1_Coord_Num = Temp2_Coord_Num = 0;
      min = kNoPairingTotal;
      Two_Part_Matching();
      benchmark::DoNotOptimize(min);
    }
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch);
  state.counters["exhaustive"] = pairings(Temp1_Coord_Num, Temp2_Coord_Num);
  state.counters["total"] = min;
}

// Random lists of range(0) peaks each, instance range(1).
void BM_RandomLists(benchmark::State& state) {
  std::mt19937 random(static_cast<unsigned>(state.range(1)));
  const int count = static_cast<int>(state.range(0));
  initial();
  load(synthetic::random_peaks(count, random), Data1, Data1_Coord_Num);
  load(synthetic::random_peaks(count, random), Data2, Data2_Coord_Num);
  run_matching(state);
}
BENCHMARK(BM_RandomLists)
    ->ArgsProduct({{10, 15, 20}, {1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);

// 20 lines of a 256 x 256 picture against the same lines after turning it by 30 degrees.
void BM_TurnedCopy(benchmark::State& state) {
  std::mt19937 random(static_cast<unsigned>(state.range(1)));
  const int count = static_cast<int>(state.range(0));
  const auto [target, templ] = synthetic::turned_pair(count, count, 30, 256, 256, random);
  initial();
  load(target, Data1, Data1_Coord_Num);
  load(templ, Data2, Data2_Coord_Num);
  run_matching(state);
}
BENCHMARK(BM_TurnedCopy)->ArgsProduct({{20}, {1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

// Random cells against one cell repeated, both ways round: every pairing has the same distances,
// so only the rounding of their order tells the pairings apart. range(0) 0: the repeated list
// gives the rows (the template), 1: the columns.
void BM_RepeatedPeak(benchmark::State& state) {
  std::mt19937 random(static_cast<unsigned>(state.range(1)));
  const synthetic::PeakList spread = synthetic::random_peaks(20, random);
  const synthetic::PeakList same(20, {400, 100, 50});
  initial();
  load(state.range(0) == 0 ? spread : same, Data1, Data1_Coord_Num);
  load(state.range(0) == 0 ? same : spread, Data2, Data2_Coord_Num);
  run_matching(state);
}
BENCHMARK(BM_RepeatedPeak)->ArgsProduct({{0, 1}, {1, 2, 3}})->Unit(benchmark::kMillisecond);

// Both lists from 3 x 3 cells: repeated peaks on both sides and many exactly equal totals.
void BM_FewCells(benchmark::State& state) {
  std::mt19937 random(static_cast<unsigned>(state.range(0)));
  initial();
  load(synthetic::few_cells(20, 3, random), Data1, Data1_Coord_Num);
  load(synthetic::few_cells(20, 3, random), Data2, Data2_Coord_Num);
  run_matching(state);
}
BENCHMARK(BM_FewCells)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

}  // namespace
