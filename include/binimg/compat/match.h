// The pairing of two peak lists that an exhaustive search scored in 32-bit floats would keep,
// found without trying every pairing. binimg::match_peaks (binimg/match.h) gives a pairing of
// least exact total; this one reproduces the float scoring bit for bit, ties and rounding
// included, for a console whose written results hang on it. Not part of the exported library.
//
// Each pairs every peak of the shorter list (the rows) with a distinct peak of the longer list
// (the columns):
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
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "binimg/error.h"
#include "binimg/match.h"

namespace binimg::compat {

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

// The sum of distances in row order with float partial sums, as first_least_pairing scores a
// pairing; rows left unpaired (-1) add nothing.
float float_total(std::span<const Peak> rows, std::span<const Peak> columns,
                  std::span<const int> column_of_row);

}  // namespace binimg::compat
