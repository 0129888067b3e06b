// Peaks of the theta-rho plane, their distance, and one-to-one pairings of two peak lists.
//
// Peaks are those of binimg/peak.h; every function here is defined for any indices (differences
// are formed in 64 bits) and ignores the votes.
//
// peak_distance(a, b): the least of three Euclidean distances in index units, the direct one
// and the two that write a's line half a turn ahead or behind (theta index +-kPlaneWidth with the
// rho index mirrored to kPlaneHeight - rho), since both writings name the same line. Every
// distance is 0 or at least 1, and below 2^34.
//
// match_peaks(first, second): a pairing of every peak of the shorter list with a distinct peak of
//   the longer list, of least exact total, by the Hungarian method (shortest augmenting paths
//   with potentials), O(m^2 n) time and O(n) memory for m <= n, lists of any
//   length. Exact: the distances are those of peak_distance (doubles), and the method adds and
//   compares them without rounding, in integers of 2^-52 units (every distance is a whole
//   number of them, as it is 0 or at least 1). `total` is that least sum rounded once to double.
//   The least float total F of the same lists (binimg/compat/match.h) differs from it by
//   float rounding only: each of the m partial sums rounds once to double and once to float,
//   so every float total is within m 2^-23 of its pairing's exact sum in relative terms, and
//   |F - total| <= m 2^-23 max(F, total) + ulp(total). Where no other pairing's exact sum comes
//   that close to the least, F is the float total of this very pairing. Among pairings of
//   equal exact total, which one is returned is unspecified.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "binimg/export.h"
#include "binimg/peak.h"

namespace binimg {

BINIMG_API double peak_distance(const Peak& a, const Peak& b) noexcept;

struct PeakPair {
  std::size_t first = 0;   // index in the first list
  std::size_t second = 0;  // index in the second list
  double distance = 0.0;
};

struct PeakMatch {
  std::vector<PeakPair> pairs;  // one per peak of the shorter list, by index in the first list
  double total = 0.0;
};

BINIMG_API PeakMatch match_peaks(std::span<const Peak> first, std::span<const Peak> second);

}  // namespace binimg
