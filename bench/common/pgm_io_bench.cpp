// Reading and writing a full-size image through the common reader and writer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "quiet_console.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pgm_io.h"

namespace {

// Times one load and one save of a square, all-0xff P5 image in each iteration, with the input
// written before the timed loop and both files removed after it.
void BM_ReadWriteFullSize(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string in = "bench_in.pgm", out = "bench_out.pgm";
  {
    // The block closes this stream, so the rows are flushed before the loop reads the file.
    std::ofstream file(in, std::ios::binary);
    file << "P5\n" << side << ' ' << side << "\n255\n";
    const std::vector<char> row(static_cast<std::size_t>(side), '\xff');
    for (int r = 0; r < side; ++r) {
      file.write(row.data(), side);
    }
  }
  select_pgm_console(kPlainPgmConsole, in.c_str(), out.c_str());
  {
    const QuietConsole quiet;
    for (auto _ : state) {
      load_image_data();
      size_image2(x_size1, y_size1);
      save_image_data();
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // Pixel bytes read plus written, headers left out: side 1024 gives 2,097,152 an iteration.
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(side) * side);
}
BENCHMARK(BM_ReadWriteFullSize)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
