// labeler's run split into its stages on 2048x2048 images: labeling (the four passes with their
// tables), ranking (histogram, sort, threshold, painting and the label count) and output (writing
// "Labeling.pgm"). Console output goes to /dev/null while a stage runs.
//
// combs: about 1900 regions whose jagged upper edges start some 31000 provisional labels;
// blobs: about 1600 disc regions from some 4000 provisional labels.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"

namespace {

using namespace labeler;

constexpr int kSide = 2048;
const char* const kKinds[] = {"combs", "blobs"};

// Reads the kind's image, labeled once when `labeled`.
void prepare(int kind, bool labeled) {
  static int loaded = -1;
  if (loaded != kind) {
    const std::string name = std::string(kKinds[kind]) + ".pgm";
    const std::string command = std::string(MAKE_BENCH_IMAGE) + " " + kKinds[kind] + " " +
                                std::to_string(kSide) + " " + std::to_string(kSide) + " " + name;
    if (std::system(command.c_str()) != 0) {
      std::printf("cannot make %s\n", name.c_str());
      std::exit(1);
    }
    std::strcpy(load_file_name, name.c_str());
    QuietConsole quiet;
    load_image_data();
    std::remove(name.c_str());
    size_image2(x_size1, y_size1);
    loaded = kind;
  }
  if (labeled) {
    QuietConsole quiet;
    Labeling();
  }
}

void BM_Labeling(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  prepare(kind, false);
  for (auto _ : state) {
    QuietConsole quiet;
    Labeling();
  }
  state.SetLabel(kKinds[kind]);
  state.counters["provisional"] = CNT;
  state.counters["pairs"] = static_cast<double>(LOOKUP.size());
  state.counters["regions"] = NEXT_LAB - 1;
}

void BM_Ranking(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  prepare(kind, true);
  for (auto _ : state) {
    QuietConsole quiet;
    Reject_label();
    benchmark::DoNotOptimize(count_labels());
  }
  state.SetLabel(kKinds[kind]);
  state.counters["kept"] = real;
}

void BM_Output(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  prepare(kind, true);
  {
    QuietConsole quiet;
    Reject_label();
  }
  std::strcpy(save_file_name, "bench_Labeling.pgm");
  for (auto _ : state) {
    QuietConsole quiet;
    save_image_data();
  }
  std::remove(save_file_name);
  state.SetLabel(kKinds[kind]);
}

BENCHMARK(BM_Labeling)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ranking)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Output)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using namespace labeler;
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  initial();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
