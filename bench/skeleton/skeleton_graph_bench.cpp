// The graph of a skeleton against the thinning that made it, on 4096 x 4096 pictures
// (make_bench_image strokes and blobs), and the heap the graph takes: its peak over the call,
// per skeleton pixel, and for one skeleton drawn in ever larger images (the peak should follow
// the skeleton, not the image). Pruning is timed beside them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "binimg/image_file.h"
#include "binimg/skeleton_graph.h"
#include "binimg/thin.h"

namespace {

// The heap in use and its peak since the last reset, counted by the operators below.
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void reset_peak() {
  peak.store(in_use.load());
}

std::size_t peak_above(std::size_t base) {
  return peak.load() - base;
}

void* allocate(std::size_t size) {
  // A header before the block keeps its size for the delete.
  void* const block = std::malloc(size + 16);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = in_use.fetch_add(size) + size;
  std::size_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return static_cast<char*>(block) + 16;
}

void release(void* p) noexcept {
  if (p != nullptr) {
    void* const block = static_cast<char*>(p) - 16;
    in_use.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}

namespace {

// make_bench_image's picture of this kind and side, read once and kept.
const binimg::Image& picture(const std::string& kind, int side) {
  static std::map<std::string, binimg::Image> made;
  const std::string key = kind + std::to_string(side);
  auto found = made.find(key);
  if (found == made.end()) {
    const std::string name = "bench_skeleton_" + key + ".pgm";
    const std::string command = std::string(BINIMG_BIN_DIR) + "/make_bench_image " + kind + ' ' +
                                std::to_string(side) + ' ' + std::to_string(side) + ' ' + name;
    binimg::Image image;
    if (std::system(command.c_str()) == 0) {
      image = binimg::read_binary(name);
    }
    std::remove(name.c_str());
    found = made.emplace(key, std::move(image)).first;
  }
  return found->second;
}

const binimg::Image& skeleton(const std::string& kind, int side) {
  static std::map<std::string, binimg::Image> made;
  const std::string key = kind + std::to_string(side);
  auto found = made.find(key);
  if (found == made.end()) {
    found = made.emplace(key, binimg::thin(picture(kind, side))).first;
  }
  return found->second;
}

const char* kKinds[] = {"strokes", "blobs"};

void BM_Thin(benchmark::State& state) {
  const binimg::Image& image = picture(kKinds[state.range(0)], 4096);
  if (image.empty()) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::thin(image));
  }
  state.SetLabel(kKinds[state.range(0)]);
}

void BM_Graph(benchmark::State& state) {
  const binimg::Image& thinned = skeleton(kKinds[state.range(0)], 4096);
  if (thinned.empty()) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  std::size_t bytes = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const std::size_t base = in_use.load();
    reset_peak();
    const binimg::SkeletonGraph graph = binimg::skeleton_graph(thinned);
    bytes = peak_above(base);
    pixels = graph.pixels;
    benchmark::DoNotOptimize(graph.branches.data());
  }
  state.counters["skeleton_px"] = static_cast<double>(pixels);
  state.counters["peak_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["B_per_px"] = static_cast<double>(bytes) / static_cast<double>(pixels);
  state.SetLabel(kKinds[state.range(0)]);
}

// The 2048 strokes skeleton in the corner of a side x side image: the same skeleton pixels, an
// image up to 16 times larger.
void BM_GraphInLargerImages(benchmark::State& state) {
  const binimg::Image& small = skeleton("strokes", 2048);
  if (small.empty()) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  const int side = static_cast<int>(state.range(0));
  binimg::Image canvas(side, side);
  for (int y = 0; y < small.height(); ++y) {
    std::copy(small.row(y), small.row(y) + small.width(), canvas.row(y));
  }
  std::size_t bytes = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const std::size_t base = in_use.load();
    reset_peak();
    const binimg::SkeletonGraph graph = binimg::skeleton_graph(canvas);
    bytes = peak_above(base);
    pixels = graph.pixels;
    benchmark::DoNotOptimize(graph.branches.data());
  }
  state.counters["skeleton_px"] = static_cast<double>(pixels);
  state.counters["peak_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["B_per_px"] = static_cast<double>(bytes) / static_cast<double>(pixels);
}

void BM_Prune(benchmark::State& state) {
  const binimg::Image& thinned = skeleton(kKinds[state.range(0)], 4096);
  if (thinned.empty()) {
    state.SkipWithError("make_bench_image failed");
    return;
  }
  binimg::PruneResult result;
  for (auto _ : state) {
    binimg::Image copy = thinned.clone();
    result = binimg::prune_in_place(copy, {10.0, false});
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["rounds"] = result.rounds;
  state.counters["removed_px"] = static_cast<double>(result.removed);
  state.SetLabel(kKinds[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_Thin)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graph)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphInLargerImages)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prune)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
