#include "driver.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>

char load_file_name[25];
char save_file_name[25];

namespace {

[[noreturn]] void out_of_memory() {
  std::puts(" memory is not enough ");
  std::exit(1);
}

}  // namespace

void initial() {
  std::set_new_handler(out_of_memory);
  // One zeroed block: the allocator maps fresh zero pages for it, so rows an image does not
  // reach cost no memory.
  const auto cells = static_cast<std::size_t>(kLabelSide) * kLabelSide;
  int* const block = static_cast<int*>(std::calloc(cells, sizeof(int)));
  LABEL_P = static_cast<int**>(std::malloc(kLabelSide * sizeof(int*)));
  if (block == nullptr || LABEL_P == nullptr) {
    out_of_memory();
  }
  for (int r = 0; r < kLabelSide; ++r) {
    LABEL_P[r] = block + static_cast<std::size_t>(r) * kLabelSide;
  }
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
  std::vector<unsigned char> seen(static_cast<std::size_t>(CNT) + 1, 0);
  int count = 0;
  for (int r = 0; r < y_size1; ++r) {
    for (int c = 0; c < x_size1; ++c) {
      const int l = LABEL_P[r][c];
      if (l > 0 && l <= CNT && seen[l] == 0) {
        seen[l] = 1;
        ++count;
      }
    }
  }
  return count;
}
