// Peaks of the theta-rho plane, their distance, and one-to-one pairings of two peak lists.
//
// A Peak is a cell of the plane (include/binimg/hough_geometry.h): its rho index (row), theta
// index (column) and votes. Indices are any int: lists read from text may hold values outside
// the plane, and every function here is defined for them (differences are formed in 64 bits).
//
// plane_distance(a, b): the least of three Euclidean distances in index units, the direct one
// and the two that write a's line half a turn ahead or behind (theta index +-kPlaneWidth with the
// rho index mirrored to kPlaneHeight - rho), since both writings name the same line. Every
// distance is 0 or at least 1, and below 2^34.
//
// Two pairings, each of every peak of the shorter list (the rows) with a distinct peak of the
// longer list (the columns):
//
// first_least_pairing(rows, columns, above): the pairing that trying every pairing in
//   lexicographic order of the columns taken by row 0, 1, ... keeps, when each is scored as a
//   32-bit float sum of its distances in row order (each partial sum formed in double and stored
//   back into a float) and a pairing replaces the best only when its total is strictly below the
//   best so far, which starts at `above`. So: the first pairing in that order of least float
//   total, if that total is below `above`; otherwise none (total = above, every row unpaired).
//   The result is exact (the same bits as scoring every pairing) but found by dynamic
//   programming over the sets of columns taken, identical columns counting as one choice and
//   sets that cannot come within the float total of an exact least pairing left out: memory 2^n
//   floats for n columns (4 MiB at 20), time a few ms on ordinary lists and up to about n 2^n
//   float steps where every pairing ties but for rounding (rows that repeat one peak). Refuses
//   more rows than columns, and more than kMaxFirstLeastColumns columns, with binimg::Error;
//   std::bad_alloc when memory runs out.
//
// match_peaks(first, second): a pairing of least exact total by the Hungarian method (shortest
//   augmenting paths with potentials), O(m^2 n) time and O(n) memory for m <= n, lists of any
//   length. Exact: the distances are those of plane_distance (doubles), and the method adds and
//   compares them without rounding, in integers of 2^-52 units (every distance is a whole
//   number of them, as it is 0 or at least 1). `total` is that least sum rounded once to double.
//   Peakpair's least float total F of the same lists (first_least_pairing's) differs from it by
//   float rounding only: each of the m partial sums rounds once to double and once to float,
//   so every float total is within m 2^-23 of its pairing's exact sum in relative terms, and
//   |F - total| <= m 2^-23 max(F, total) + ulp(total). Where no other pairing's exact sum comes
//   that close to the least, F is the float total of this very pairing. Among pairings of
//   equal exact total, which one is returned is unspecified.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace binimg {

struct Peak {
  int rho_index = 0;
  int theta_index = 0;
  int votes = 0;
  friend bool operator==(const Peak&, const Peak&) = default;
};

double plane_distance(const Peak& a, const Peak& b) noexcept;

inline constexpr std::size_t kMaxFirstLeastColumns = 26;  // 2^26 floats: 256 MiB

struct FirstLeastPairing {
  float total = 0.0f;
  std::vector<int> column_of_row;  // -1 where no pairing was kept
};

FirstLeastPairing first_least_pairing(std::span<const Peak> rows, std::span<const Peak> columns,
                                      float above = std::numeric_limits<float>::infinity());

// The 0/1 matrix of a pairing: rows x columns, 1 where row i is paired with column j.
std::vector<std::vector<int>> pairing_matrix(std::span<const int> column_of_row,
                                             std::size_t columns);

// The sum of distances in row order as peakpair scores a pairing (float partial sums); rows left
// unpaired (-1) add nothing.
float float_total(std::span<const Peak> rows, std::span<const Peak> columns,
                  std::span<const int> column_of_row);

struct PeakPair {
  std::size_t first = 0;   // index in the first list
  std::size_t second = 0;  // index in the second list
  double distance = 0.0;
};

struct PeakMatch {
  std::vector<PeakPair> pairs;  // one per peak of the shorter list, by index in the first list
  double total = 0.0;
};

PeakMatch match_peaks(std::span<const Peak> first, std::span<const Peak> second);

}  // namespace binimg
