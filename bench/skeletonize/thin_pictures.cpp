// thin_pictures [-r RUNS] FILE...: skeletonize's thinning step in process on each P5 file, as
// the program runs it (read by the suite's reader, thinning() from image1 into image2), RUNS
// times (default 5); one line a file: size, foreground pixels, passes, visits per foreground
// pixel, the median time and the median time per foreground pixel, wall clock and then the
// thread's CPU time (which a busy machine inflates less).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "binimg/thin.h"
#include "quiet_console.h"
#include "thinning.h"

using namespace skeletonize;

namespace {

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  select_pgm_console(kPlainPgmConsole, load_file_name, save_file_name);
  std::printf("%-28s %11s %10s %7s %8s %10s %8s %8s %8s\n", "file", "size", "foreground", "passes",
              "visits/fg", "median_ms", "ns/fg", "cpu_ms", "cpu_ns/fg");
  for (int i = first; i < argc; ++i) {
    std::snprintf(load_file_name, sizeof load_file_name, "%s", argv[i]);
    std::vector<double> times, cpu_times;
    {
      const QuietConsole quiet;
      load_image_data();
      for (int run = 0; run < runs; ++run) {
        const double cpu_start = thread_seconds();
        const auto start = std::chrono::steady_clock::now();
        thinning();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu_times.push_back(thread_seconds() - cpu_start);
      }
    }
    // The counts, from the library on a copy of the input, outside the timing.
    long long foreground = 0;
    for (int r = 0; r < y_size1; ++r) {
      for (int c = 0; c < x_size1; ++c) {
        foreground += image1[r][c] == binimg::kForeground;
      }
    }
    binimg::Image copy = binimg::Image::copy_of(image1_view());
    const binimg::ThinResult result = binimg::thin_in_place(copy.view());
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    const double median = times[times.size() / 2];
    const double cpu_median = cpu_times[cpu_times.size() / 2];
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", x_size1, y_size1);
    const double per_pixel = foreground > 0 ? 1e9 / static_cast<double>(foreground) : 0.0;
    const double visits =
        foreground > 0 ? static_cast<double>(result.visits) / static_cast<double>(foreground) : 0.0;
    std::printf("%-28s %11s %10lld %7lld %8.2f %10.1f %8.1f %8.1f %8.1f\n", argv[i], size,
                foreground, static_cast<long long>(result.passes), visits, median * 1e3,
                median * per_pixel, cpu_median * 1e3, cpu_median * per_pixel);
    std::fflush(stdout);
  }
  return 0;
}
