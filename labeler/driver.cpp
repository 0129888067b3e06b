/*
 * Start-up and the helper steps around labeling: memory handling, CPU timing, the size check and
 * the count of labels in use. The tables must be reset before labeling, and count_labels needs
 * LABEL_P and CNT as labeling filled them.
 */
#include "driver.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace labeler {

void initial() {
  std::set_new_handler([] { out_of_memory(); });
  tables = {};
  // Reserved after the reset, because assigning fresh tables replaces the vector's storage.
  LAB_NUM_P.reserve(static_cast<std::size_t>(LABEL_MAX));
}

double getrusage_sec() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec) * 1e-06;
}

void check_label_size() {
  if (y_size1 > kLabelSide || x_size1 > kLabelSide) {
    std::printf(
        " error check 1  the pixel size (y_size1=%d x_size1=%d)is large than label size (%d)\n",
        y_size1, x_size1, kLabelSide);
    std::exit(1);
  }
}

int count_labels() {
  // One flag a label, 0..CNT, so a single raster pass suffices: labels 0 1 1 3 with CNT 3 count as
  // 2.
  std::vector<unsigned char> seen(static_cast<std::size_t>(CNT) + 1, 0);
  int count = 0;
  for (int r = 0; r < LABEL_P.height(); ++r) {
    for (int c = 0; c < LABEL_P.width(); ++c) {
      const std::int32_t l = LABEL_P[r][c];
      if (l > 0 && l <= CNT && seen[static_cast<std::size_t>(l)] == 0) {
        seen[static_cast<std::size_t>(l)] = 1;
        ++count;
      }
    }
  }
  return count;
}

}  // namespace labeler
