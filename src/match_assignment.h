// Inside the library: the least exact assignment of m rows to n >= m columns with its dual, for
// match_peaks and for the bounds of first_least_pairing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "binimg/match.h"

namespace binimg::detail {

struct Assignment {
  std::vector<std::size_t> column_of_row;
  double total = 0.0;  // the exact least sum, rounded once
  // Potentials with u_i + v_j <= peak_distance(row i, column j) for every i, j, equal on the
  // pairs, and v_j <= 0: every pairing of rows R with distinct columns C totals at least
  // sum of u over R plus sum of v over C (v over more columns only lowers that). In double,
  // each potential within `slack` / (m + n) of its exact value.
  std::vector<double> row_potential, column_potential;
  double slack = 0.0;
};

Assignment least_assignment(std::span<const Peak> rows, std::span<const Peak> columns);

}  // namespace binimg::detail
