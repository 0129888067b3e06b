// Random peak lists for the tests of the pairings: over the plane, in a few cells (ties), with
// peaks repeated within a list and shared with the other, and near the wrap of theta.
#pragma once

#include <random>
#include <vector>

#include "binimg/peak.h"

namespace test_peaks {

// `count` peaks of one of five kinds (0 the whole plane, then ever fewer cells).
inline std::vector<binimg::Peak> random_list(std::mt19937& random, int count, int kind,
                                             const std::vector<binimg::Peak>& other) {
  const int rho_range[] = {720, 3, 6, 40, 2};
  const int theta_range[] = {360, 3, 4, 30, 1};
  std::vector<binimg::Peak> list;
  for (int i = 0; i < count; ++i) {
    const unsigned pick = random() % 8;
    binimg::Peak peak{static_cast<int>(random() % static_cast<unsigned>(rho_range[kind])),
                      static_cast<int>(random() % static_cast<unsigned>(theta_range[kind])),
                      static_cast<int>(random() % 256)};
    if (pick == 0 && !list.empty()) {
      peak = list[random() % list.size()];
    } else if (pick == 1 && !other.empty()) {
      peak = other[random() % other.size()];
    } else if (pick == 2) {
      peak.theta_index = random() % 2 == 0 ? peak.theta_index % 4 : 359 - peak.theta_index % 4;
    }
    list.push_back(peak);
  }
  return list;
}

}  // namespace test_peaks
