// Labeling on the PGM files named on the command line, four ways: the library's plain labels
// (label_regions), its whole result (label: labels, records, threshold, kept image), its traced
// steps with their tables (label_traced) and the labeler's Labeling() with its console sent to
// /dev/null. bench/labeler/label_pictures.py makes the pictures and times scipy beside it.
//
//   bench_label [benchmark options] FILE.pgm...
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "binimg/compat/label_trace.h"
#include "binimg/label.h"
#include "driver.h"
#include "quiet_console.h"

namespace {

using namespace labeler;

// Reads a P5 file of label_pictures.py into image1 (any path length, which the labeler's name
// buffer would cut).
void load(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic;
  while (in >> std::ws && in.peek() == '#') {
    in.ignore(1 << 20, '\n');
  }
  in >> width >> height >> maxval;
  in.get();
  if (!in || magic != "P5" || maxval != 255 || width < 1 || height < 1 || width > kRasterSide ||
      height > kRasterSide) {
    std::fprintf(stderr, "%s: not a P5 image of at most %d x %d\n", file.c_str(), kRasterSide,
                 kRasterSide);
    std::exit(1);
  }
  size_image1(width, height);
  size_image2(width, height);
  const binimg::ImageView image = image1_view();
  for (int y = 0; y < height; ++y) {
    in.read(reinterpret_cast<char*>(image.row(y)), width);
  }
  if (!in) {
    std::fprintf(stderr, "%s: ends early\n", file.c_str());
    std::exit(1);
  }
}

std::string stem(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

void register_file(const std::string& file) {
  const std::string name = stem(file);
  benchmark::RegisterBenchmark(("plain/" + name).c_str(), [file](benchmark::State& state) {
    load(file);
    const binimg::Image image = binimg::Image::copy_of(image1_view());
    std::int32_t regions = 0;
    for (auto _ : state) {
      binimg::LabelImage labels = binimg::label_regions(image);
      benchmark::DoNotOptimize(labels.data());
      regions = labels.empty() ? 0 : labels[labels.height() - 1][labels.width() - 1];
    }
    benchmark::DoNotOptimize(regions);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("label/" + name).c_str(), [file](benchmark::State& state) {
    load(file);
    const binimg::Image image = binimg::Image::copy_of(image1_view());
    std::size_t regions = 0;
    std::int32_t kept = 0;
    for (auto _ : state) {
      const binimg::LabelResult result = binimg::label(image);
      regions = result.regions.size();
      kept = result.kept_count;
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["kept"] = kept;
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("traced/" + name).c_str(), [file](benchmark::State& state) {
    load(file);
    const binimg::Image image = binimg::Image::copy_of(image1_view());
    binimg::compat::LabelTables tables;
    for (auto _ : state) {
      binimg::compat::label_traced(image, tables);
    }
    state.counters["provisional"] = tables.count;
    state.counters["pairs"] = static_cast<double>(tables.pairs.size());
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("labeler/" + name).c_str(), [file](benchmark::State& state) {
    load(file);
    for (auto _ : state) {
      QuietConsole quiet;
      Labeling();
    }
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  initial();
  benchmark::Initialize(&argc, argv);
  for (int k = 1; k < argc; ++k) {
    register_file(argv[k]);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
