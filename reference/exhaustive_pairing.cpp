/*
 * Finds the least total distance of pairing rows with columns by trying every way to give each row
 * a column of its own. Search runs wholly in its constructor: search() recurses row by row, and
 * score() totals each complete pairing both as a float and as an exact integer. One function
 * returns the float result, the other the exact one.
 */
#include "exhaustive_pairing.h"

#include <cstddef>
#include <limits>

namespace binimg::reference {

namespace {

__extension__ typedef __int128 Exact;
constexpr double kUnit = 4503599627370496.0;  // 2^52: every distance is a whole number of 2^-52

struct Search {
  std::span<const Peak> rows, columns;
  std::vector<std::vector<int>> pairing;
  std::vector<int> taken;
  ExhaustivePairing result;
  Exact least_exact = std::numeric_limits<Exact>::max();

  void score() {
    float total = 0.0f;
    Exact exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < columns.size(); ++j) {
        if (pairing[i][j] == 1) {
          const double d = peak_distance(rows[i], columns[j]);
          // Rounded to float after each addition, so the total depends on the row order.
          total = static_cast<float>(static_cast<double>(total) + d);
          exact += static_cast<Exact>(d * kUnit);
        }
      }
    }
    // Being strict, this keeps the first of equal pairings, and leaves the all-zero pairing when
    // no total is below the given bound.
    if (result.least > total) {
      result.least = total;
      result.best = pairing;
    }
    if (exact < least_exact) {
      least_exact = exact;
    }
  }

  void search(std::size_t k) {
    if (k == rows.size()) {
      score();
      return;
    }
    for (std::size_t j = 0; j < columns.size(); ++j) {
      if (taken[j] == 1) {
        continue;
      }
      pairing[k][j] = taken[j] = 1;
      search(k + 1);
      pairing[k][j] = taken[j] = 0;
    }
  }

  Search(std::span<const Peak> r, std::span<const Peak> c, float above)
      : rows(r), columns(c), pairing(r.size(), std::vector<int>(c.size(), 0)), taken(c.size(), 0) {
    result.least = above;
    result.best = pairing;
    search(0);
  }
};

}  // namespace

ExhaustivePairing exhaustive_pairing(std::span<const Peak> rows, std::span<const Peak> columns,
                                     float above) {
  return Search(rows, columns, above).result;
}

double least_exact_total(std::span<const Peak> rows, std::span<const Peak> columns) {
  // The shorter side must be the rows: with more rows than columns, search() would never reach
  // score().
  const Search search(rows.size() <= columns.size() ? rows : columns,
                      rows.size() <= columns.size() ? columns : rows,
                      std::numeric_limits<float>::infinity());
  return static_cast<double>(search.least_exact) / kUnit;
}

}  // namespace binimg::reference
