#include "ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "labeling.h"

int numb[kCapMax];
std::vector<RankEntry> NB;
int all_pixel_number;
int average_num;
int real;

namespace {

[[noreturn]] void stop(const char* message) {
  std::puts(message);
  std::exit(1);
}

void list_ranking() {
  for (int p = 0; p <= CNT; ++p) {
    if (NB[p].count != 0) {
      std::printf(" {%5d %3d} \n", NB[p].count, NB[p].label);
    }
  }
  std::putchar('\n');
}

}  // namespace

void Reject_label() {
  std::fill(std::begin(numb), std::end(numb), 0);
  all_pixel_number = 0;
  real = 0;
  for (int r = 0; r < y_size1; ++r) {
    for (int c = 0; c < x_size1; ++c) {
      const int v = LABEL_P[r][c];
      if (v >= kCapMax) {
        stop(" tem_num is more than Cap_MAX ");
      }
      if (v != 0) {
        ++numb[v];
        ++all_pixel_number;
      }
    }
  }
  for (int l = 0; l < 30; ++l) {
    std::printf("numb[%d]=%d\n", l, numb[l]);
  }
  std::printf("all_pixel_number=%d\n", all_pixel_number);

  NB.assign(std::max(CNT + 2, 3), RankEntry{0, 0});
  for (int l = 0; l <= CNT; ++l) {
    NB[l] = {l < kCapMax ? numb[l] : 0, l};
  }
  // The final labels are 1..N, so the counts are non-zero exactly at positions 1..N. On such a
  // table an exchange pass that swaps a non-zero count with a strictly larger successor is a
  // stable descending sort of 1..N that leaves the zero entries behind in label order; so is
  // this.
  std::stable_sort(NB.begin() + 1, NB.begin() + 1 + CNT,
                   [](const RankEntry& a, const RankEntry& b) { return a.count > b.count; });
  list_ranking();

  average_num = threshold();

  // The table is sorted, so the regions that pass are positions 1..real.
  for (int p = 1; NB[p].count != 0; ++p) {
    if (NB[p].count < average_num) {
      NB[p].label = 0;
    } else {
      ++real;
    }
  }
  list_ranking();
  std::printf(" real ==%d \n", real);

  std::vector<unsigned char> kept(NB.size(), 0);
  for (int p = 0; p <= real; ++p) {
    if (NB[p].label != 0) {
      kept[NB[p].label] = 1;
    }
  }
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      if (kept[LABEL_P[r][c]] != 0) {
        image2[r][c] = 255;
      }
    }
  }
}

int threshold() {
  for (int p = 1; p <= CNT; ++p) {
    std::printf("0=%d 1=%d\n", NB[p].count, NB[p].label);
  }
  // The area of an image of at most 2048 x 2048 fits an int.
  const double Per = static_cast<double>(NB[2].count) / (x_size2 * y_size2);
  std::printf("#########################Per=%f########################\n", Per);
  const bool second_is_large = Per > 0.016;
  const int start = second_is_large ? 2 : 1;

  // Each drop is a single-precision quotient, compared strictly, so the first of equal drops wins.
  float max_drop = 0.0f;
  average_num = 0;
  for (int p = start; p <= CNT; ++p) {
    if (NB[p].count == 0) {
      stop(" the label must be not  0!!!!!");
    }
    if (NB[p + 1].count == 0) {
      break;
    }
    const int d = std::max(NB[p].count, NB[p + 1].count);
    const float drop = static_cast<float>(NB[p].count - NB[p + 1].count) / static_cast<float>(d);
    if (second_is_large) {
      std::printf("Average2 = %f \n", static_cast<double>(drop));
    } else {
      std::printf("Average1 = %f \n", static_cast<double>(drop));
    }
    if (drop > max_drop) {
      max_drop = drop;
      average_num = d;
    }
  }
  std::printf("max--------%f, average_num=%d \n", static_cast<double>(max_drop), average_num);
  return average_num;
}
