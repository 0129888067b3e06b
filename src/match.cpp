#include "binimg/match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "binimg/hough_geometry.h"
#include "binimg/image.h"
#include "match_assignment.h"

namespace binimg {

namespace {

// Exact sums of distances: every distance is 0 or a double of at least 1, so a whole number of
// 2^-52 units below 2^86, and the sums of any list that fits in memory stay far below 2^127.
__extension__ typedef __int128 Exact;
constexpr double kUnitsPerOne = 4503599627370496.0;  // 2^52

Exact exact_units(double distance) {
  // Below 2^86 and a whole number: the conversion is exact.
  return static_cast<Exact>(distance * kUnitsPerOne);
}

// Rounded once: the conversion rounds to nearest, the division by a power of two is exact.
double to_double(Exact units) {
  return static_cast<double>(units) / kUnitsPerOne;
}

}  // namespace

double peak_distance(const Peak& a, const Peak& b) noexcept {
  // Differences in 64 bits: indices read from text may lie anywhere in int.
  const auto distance = [](std::int64_t d_theta, std::int64_t d_rho) {
    const auto t = static_cast<double>(d_theta), r = static_cast<double>(d_rho);
    return std::sqrt(t * t + r * r);
  };
  const std::int64_t rho1 = a.rho_index, theta1 = a.theta_index;
  const std::int64_t rho2 = b.rho_index, theta2 = b.theta_index;
  const std::int64_t mirrored_rho = rho2 - (kPlaneHeight - rho1);
  const double direct = distance(theta2 - theta1, rho2 - rho1);
  const double ahead = distance(theta2 - (theta1 + kPlaneWidth), mirrored_rho);
  const double behind = distance(theta2 - (theta1 - kPlaneWidth), mirrored_rho);
  return std::min({direct, ahead, behind});
}

namespace detail {

Assignment least_assignment(std::span<const Peak> rows, std::span<const Peak> columns) {
  const std::size_t m = rows.size(), n = columns.size();
  const auto cost = [&](std::size_t row, std::size_t column) {
    return exact_units(peak_distance(rows[row - 1], columns[column - 1]));
  };

  // Shortest augmenting paths with row and column potentials, in the 1-based form where column
  // 0 is the start of each path: after row r is added, rows 1..r are paired at least total.
  // A column's potential only falls, and only once it is paired, so unpaired ones stay 0.
  constexpr Exact kUnreached = std::numeric_limits<Exact>::max() / 4;
  std::vector<Exact> row_potential(m + 1, 0), column_potential(n + 1, 0), reach(n + 1);
  std::vector<std::size_t> row_of(n + 1, 0), previous(n + 1, 0);
  std::vector<bool> on_path(n + 1);
  for (std::size_t row = 1; row <= m; ++row) {
    std::fill(reach.begin(), reach.end(), kUnreached);
    std::fill(on_path.begin(), on_path.end(), false);
    row_of[0] = row;
    std::size_t at = 0;
    do {
      on_path[at] = true;
      const std::size_t from = row_of[at];
      Exact step = kUnreached;
      std::size_t next = 0;
      for (std::size_t c = 1; c <= n; ++c) {
        if (on_path[c]) {
          continue;
        }
        const Exact reduced = cost(from, c) - row_potential[from] - column_potential[c];
        if (reduced < reach[c]) {
          reach[c] = reduced;
          previous[c] = at;
        }
        if (reach[c] < step) {
          step = reach[c];
          next = c;
        }
      }
      for (std::size_t c = 0; c <= n; ++c) {
        if (on_path[c]) {
          row_potential[row_of[c]] += step;
          column_potential[c] -= step;
        } else {
          reach[c] -= step;
        }
      }
      at = next;
    } while (row_of[at] != 0);
    do {
      const std::size_t back = previous[at];
      row_of[at] = row_of[back];
      at = back;
    } while (at != 0);
  }

  Assignment assignment;
  assignment.column_of_row.assign(m, 0);
  Exact total = 0;
  for (std::size_t c = 1; c <= n; ++c) {
    if (row_of[c] != 0) {
      assignment.column_of_row[row_of[c] - 1] = c - 1;
      total += cost(row_of[c], c);
    }
  }
  assignment.total = to_double(total);
  double magnitude = 1.0;
  for (std::size_t i = 1; i <= m; ++i) {
    assignment.row_potential.push_back(to_double(row_potential[i]));
    magnitude += std::fabs(assignment.row_potential.back());
  }
  for (std::size_t j = 1; j <= n; ++j) {
    assignment.column_potential.push_back(to_double(column_potential[j]));
    magnitude += std::fabs(assignment.column_potential.back());
  }
  // Each conversion rounds by 2^-53 of its value, and sums of them in double by as little again
  // for each term: 2^-40 of all magnitudes is far beyond both.
  assignment.slack = magnitude * (1.0 / (1LL << 40));
  return assignment;
}

}  // namespace detail

PeakMatch match_peaks(std::span<const Peak> first, std::span<const Peak> second) {
  const bool first_rows = first.size() <= second.size();
  const std::span<const Peak> rows = first_rows ? first : second;
  const std::span<const Peak> columns = first_rows ? second : first;
  const detail::Assignment assignment = detail::least_assignment(rows, columns);
  PeakMatch match;
  match.pairs.reserve(rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::size_t column = assignment.column_of_row[row];
    const double distance = peak_distance(rows[row], columns[column]);
    match.pairs.push_back(first_rows ? PeakPair{row, column, distance}
                                     : PeakPair{column, row, distance});
  }
  std::sort(match.pairs.begin(), match.pairs.end(),
            [](const PeakPair& a, const PeakPair& b) { return a.first < b.first; });
  match.total = assignment.total;
  return match;
}

}  // namespace binimg
