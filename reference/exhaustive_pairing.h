// The pairing of two peak lists by trying every pairing, as first written: no cuts, each pairing
// scored over the whole 0/1 matrix. The plain reference that the library's pairings must match.
//
// exhaustive_pairing(rows, columns, above): every pairing of each row with a distinct column, in
// lexicographic order of the columns taken by row 0, 1, ..., scored as a float sum in row order
// (each partial sum formed in double); the best is replaced only by a total strictly below it,
// starting from `above`. rows.size() <= columns.size(); cost n!/(n-m)! pairings.
//
// least_exact_total(rows, columns): the least over the same pairings of the sum of the distances
// added without rounding, rounded once to double at the end.
#pragma once

#include <limits>
#include <span>
#include <vector>

#include "binimg/match.h"

namespace binimg::reference {

struct ExhaustivePairing {
  float least = 0.0f;
  std::vector<std::vector<int>> best;  // rows x columns, all 0 when nothing beat `above`
};

ExhaustivePairing exhaustive_pairing(std::span<const Peak> rows, std::span<const Peak> columns,
                                     float above = std::numeric_limits<float>::infinity());

double least_exact_total(std::span<const Peak> rows, std::span<const Peak> columns);

}  // namespace binimg::reference
