// make_peak_lists KIND TARGET_COUNT TEMPLATE_COUNT SEED TARGET TEMPLATE: writes two peak lists in
// linedraw's form for whole-program runs of peakpair. KIND random: two independent lists of
// random cells. KIND turned: the lines of a 256 x 256 picture and the first TEMPLATE_COUNT of
// them after turning the picture by 30 degrees. KIND repeated: random cells against one cell
// repeated. KIND cells: both lists drawn from 3 x 3 cells, so that totals tie.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "synthetic_peaks.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::printf(
        "usage: make_peak_lists random|turned TARGET_COUNT TEMPLATE_COUNT SEED TARGET "
        "TEMPLATE\n");
    return 2;
  }
  const int target_count = std::atoi(argv[2]), template_count = std::atoi(argv[3]);
  if (target_count < 0 || template_count < 0 || target_count > 100 || template_count > 100) {
    std::printf("counts run from 0 to 100\n");
    return 2;
  }
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
  synthetic::PeakList target, templ;
  if (std::strcmp(argv[1], "turned") == 0 && template_count <= target_count) {
    std::tie(target, templ) =
        synthetic::turned_pair(target_count, template_count, 30, 256, 256, random);
  } else if (std::strcmp(argv[1], "random") == 0) {
    target = synthetic::random_peaks(target_count, random);
    templ = synthetic::random_peaks(template_count, random);
  } else if (std::strcmp(argv[1], "repeated") == 0) {
    target = synthetic::random_peaks(target_count, random);
    templ = synthetic::PeakList(static_cast<std::size_t>(template_count), {400, 100, 50});
  } else if (std::strcmp(argv[1], "cells") == 0) {
    target = synthetic::few_cells(target_count, 3, random);
    templ = synthetic::few_cells(template_count, 3, random);
  } else {
    std::printf("KIND is random, repeated, cells, or turned with TEMPLATE_COUNT <= TARGET_COUNT\n");
    return 2;
  }
  if (!synthetic::write_peak_list(target, argv[5]) || !synthetic::write_peak_list(templ, argv[6])) {
    std::printf("cannot write the lists\n");
    return 1;
  }
  return 0;
}
