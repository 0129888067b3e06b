/*
 * Measures the labelled regions, ranks them by size and paints the kept ones into image2.
 * Reject_label fills regions, numb and NB in that order, and threshold then reads NB and regions,
 * so it cannot run first. The figures come from the library; the code here lists them and applies
 * the kept flags.
 */
#include "ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "pgm_io.h"

namespace labeler {

namespace {

[[noreturn]] void stop(const char* message) {
  std::puts(message);
  std::exit(1);
}

void list_ranking() {
  // Entries are chosen by count, so the second listing still shows a dropped region, with label 0.
  for (int p = 0; p <= CNT; ++p) {
    if (NB[p].count != 0) {
      std::printf(" {%5d %3d} \n", NB[p].count, NB[p].label);
    }
  }
  std::putchar('\n');
}

// Sizes and labels fit an int: the image is at most kLabelSide x kLabelSide.
int small(std::int64_t value) {
  return static_cast<int>(value);
}

}  // namespace

void Reject_label() {
  try {
    regions = binimg::measure_regions(LABEL_P);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  const auto region_count = static_cast<int>(regions.regions.size());
  // Must come before numb is filled: labels index it directly, and its last entry is kCapMax - 1.
  if (region_count >= kCapMax) {
    stop(" tem_num is more than Cap_MAX ");
  }
  std::fill(std::begin(numb), std::end(numb), 0);
  all_pixel_number = 0;
  for (const binimg::Region& r : regions.regions) {
    numb[r.label] = small(r.area);
    all_pixel_number += small(r.area);
  }
  for (int l = 0; l < 30; ++l) {
    std::printf("numb[%d]=%d\n", l, numb[l]);
  }
  std::printf("all_pixel_number=%d\n", all_pixel_number);

  // Positions 1..N from the largest region down, then the provisional labels that no region
  // kept, empty and in label order.
  NB.assign(static_cast<std::size_t>(std::max(CNT + 2, 3)), RankEntry{0, 0});
  for (int p = 1; p <= region_count; ++p) {
    const std::int32_t label = regions.ranking[static_cast<std::size_t>(p - 1)];
    NB[p] = {numb[label], label};
  }
  for (int l = region_count + 1; l <= CNT; ++l) {
    NB[l] = {0, l};
  }
  list_ranking();

  average_num = threshold();

  real = 0;
  // The walk ends at the first zero count. NB has at least CNT + 2 entries, so position CNT + 1
  // stops it even when every provisional label kept a region.
  for (int p = 1; NB[p].count != 0; ++p) {
    // The library's kept flag decides here, not average_num. Regions lie in label order from label
    // 1, hence the - 1.
    if (regions.regions[static_cast<std::size_t>(NB[p].label - 1)].kept) {
      ++real;
    } else {
      NB[p].label = 0;
    }
  }
  list_ranking();
  std::printf(" real ==%d \n", real);

  binimg::kept_regions_into(LABEL_P, image2_view(), regions.regions);
}

int threshold() {
  for (int p = 1; p <= CNT; ++p) {
    std::printf("0=%d 1=%d\n", NB[p].count, NB[p].label);
  }
  const binimg::SizeThreshold& t = regions.threshold;
  std::printf("#########################Per=%f########################\n", t.second_share);
  for (int p = t.first_step; p <= CNT; ++p) {
    // Can be met at the first step alone, since a later empty position ends the loop one step
    // earlier. With CNT below first_step nothing is looked at.
    if (NB[p].count == 0) {
      stop(" the label must be not  0!!!!!");
    }
    if (NB[p + 1].count == 0) {
      break;
    }
    // drops starts at first_step: with first_step 2, p = 2 reads drops[0], the drop from the
    // second region to the third.
    const double drop = t.drops[static_cast<std::size_t>(p - t.first_step)];
    if (t.first_step == 2) {
      std::printf("Average2 = %f \n", drop);
    } else {
      std::printf("Average1 = %f \n", drop);
    }
  }
  std::printf("max--------%f, average_num=%d \n", static_cast<double>(t.largest_drop),
              small(t.min_area));
  return small(t.min_area);
}

}  // namespace labeler
