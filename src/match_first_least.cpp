// The first pairing of least float total in visiting order, by dynamic programming over the
// sets of columns that rows 0..k-1 take.
//
// A pairing's total is folded row by row, partial' = float(double(partial) + distance), and that
// step is monotone in its start (both roundings are). So among the ways rows 0..k-1 can take a
// set S, only the least partial matters for the least total (the forward pass), and from S with
// a partial p some completion reaches the least total exactly when p is at most a limit that
// depends on S alone (the backward pass: the largest start from which one more step stays within
// the next set's limit). The first pairing in visiting order is then walked row by row, each row
// taking the lowest free column that keeps the partial within its set's limit. Both passes give
// the same bits as scoring every pairing, as they use the very same rounded steps.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "binimg/compat/match.h"
#include "binimg/image.h"
#include "match_assignment.h"

namespace binimg::compat {

namespace {

constexpr float kNone = -1.0f;  // no start reaches the least total (partials are never negative)

float add(float partial, double distance) {
  return static_cast<float>(static_cast<double>(partial) + distance);
}

// Non-negative floats order like their bits, so the search below runs over bit patterns.
std::uint32_t bits_of(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
float float_of(std::uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The largest partial p >= 0 with add(p, distance) <= limit, or kNone. add(p, distance) >= p,
// so p <= limit; the guess limit - distance is usually within an ulp or two, so a gallop from
// it and a bisection take a few steps (and stay short where the guess is far off).
float largest_start(float limit, double distance) {
  if (limit < 0.0f) {
    return kNone;
  }
  const auto fits = [&](std::uint32_t bits) { return add(float_of(bits), distance) <= limit; };
  const std::uint32_t past = bits_of(limit) + 1;  // the float after limit never fits
  const double guess = static_cast<double>(limit) - distance;
  const std::uint32_t from = guess <= 0.0 ? 0 : std::min(bits_of(static_cast<float>(guess)), past);
  // Mostly the guess or the float below it, found in two steps.
  if (from > 0 && from < past) {
    if (fits(from)) {
      if (!fits(from + 1)) {
        return float_of(from);
      }
    } else if (fits(from - 1)) {
      return float_of(from - 1);
    }
  }
  if (!fits(0)) {
    return kNone;
  }
  std::uint32_t fit = 0, misfit = past;  // fits(fit), !fits(misfit)
  if (from < past && fits(from)) {
    fit = from;
    for (std::uint32_t step = 1; fit + step < past; step *= 2) {
      if (!fits(fit + step)) {
        misfit = fit + step;
        break;
      }
      fit += step;
    }
  } else {
    misfit = from;
    for (std::uint32_t step = 1; step <= misfit; step *= 2) {
      if (fits(misfit - step)) {
        fit = misfit - step;
        break;
      }
      misfit -= step;
    }
  }
  while (misfit - fit > 1) {
    const std::uint32_t middle = fit + (misfit - fit) / 2;
    (fits(middle) ? fit : misfit) = middle;
  }
  return float_of(fit);
}

// Set bits of 11-bit numbers: a table, as the baseline instruction set has no popcount.
constexpr auto kBitsIn = [] {
  std::array<std::uint8_t, 2048> bits{};
  for (std::size_t v = 1; v < bits.size(); ++v) {
    bits[v] = static_cast<std::uint8_t>(bits[v / 2] + (v & 1));
  }
  return bits;
}();

constexpr double kTotalMargin = 1.0 - 1.0 / (1 << 18);
// add(p, d) <= limit means double(p) + d, rounded to double, is at most the midpoint above
// limit, limit + ulp(limit) / 2 <= limit (1 + 2^-24); so p <= limit - d + 2^-24 limit, with room
// here for the two roundings of that sum in double.
constexpr double kStartSlack = 1.0 / (1 << 24) + 1.0 / (1LL << 40);

}  // namespace

std::vector<std::vector<int>> pairing_matrix(std::span<const int> column_of_row,
                                             std::size_t columns) {
  std::vector<std::vector<int>> matrix(column_of_row.size(), std::vector<int>(columns, 0));
  for (std::size_t i = 0; i < column_of_row.size(); ++i) {
    const int j = column_of_row[i];
    if (j >= 0 && static_cast<std::size_t>(j) < columns) {
      matrix[i][static_cast<std::size_t>(j)] = 1;
    }
  }
  return matrix;
}

float float_total(std::span<const Peak> rows, std::span<const Peak> columns,
                  std::span<const int> column_of_row) {
  float total = 0.0f;
  for (std::size_t i = 0; i < rows.size() && i < column_of_row.size(); ++i) {
    const int j = column_of_row[i];
    if (j >= 0 && static_cast<std::size_t>(j) < columns.size()) {
      total = static_cast<float>(static_cast<double>(total) +
                                 peak_distance(rows[i], columns[static_cast<std::size_t>(j)]));
    }
  }
  return total;
}

FirstLeastPairing first_least_pairing(std::span<const Peak> rows, std::span<const Peak> columns,
                                      float above) {
  const std::size_t m = rows.size(), n = columns.size();
  if (m > n) {
    throw Error("pairing: " + std::to_string(m) + " rows against " + std::to_string(n) +
                " columns");
  }
  if (n > kMaxFirstLeastColumns) {
    throw Error("pairing: " + std::to_string(n) + " columns, at most " +
                std::to_string(kMaxFirstLeastColumns) + " are searched in visiting order");
  }
  FirstLeastPairing result{above, std::vector<int>(m, -1)};
  if (m == 0) {
    if (0.0f < above) {
      result.total = 0.0f;
    }
    return result;
  }

  // Columns of the same cell are interchangeable: of a group of them only the lowest free one
  // need be tried, as taking it in place of a higher twin changes no distance and comes first.
  // Inside, each group's columns sit on adjacent bits (groups in order of first appearance), so
  // a set of columns that takes only the lowest of each group is one whose bits within each
  // group form a run from its first bit.
  std::vector<std::size_t> column_of_bit;
  std::uint32_t group_starts = 0;  // the first bit of every group
  {
    std::vector<bool> placed(n, false);
    for (std::size_t j = 0; j < n; ++j) {
      if (placed[j]) {
        continue;
      }
      group_starts |= std::uint32_t{1} << column_of_bit.size();
      for (std::size_t twin = j; twin < n; ++twin) {
        if (!placed[twin] && columns[twin].rho_index == columns[j].rho_index &&
            columns[twin].theta_index == columns[j].theta_index) {
          placed[twin] = true;
          column_of_bit.push_back(twin);
        }
      }
    }
  }
  std::vector<int> bit_of_column(n);
  std::vector<double> distance(m * n);  // by row and bit
  for (std::size_t b = 0; b < n; ++b) {
    bit_of_column[column_of_bit[b]] = static_cast<int>(b);
    for (std::size_t i = 0; i < m; ++i) {
      distance[i * n + b] = peak_distance(rows[i], columns[column_of_bit[b]]);
    }
  }
  const std::uint32_t sets = std::uint32_t{1} << n;
  const std::uint32_t all = sets - 1;
  const auto rows_of = [](std::uint32_t set) {
    return static_cast<std::size_t>(kBitsIn[set & 0x7ff] + kBitsIn[(set >> 11) & 0x7ff] +
                                    kBitsIn[set >> 22]);
  };
  // The first free bit of each group: only sets whose bits run from each group's first are met.
  const auto first_free = [&](std::uint32_t set) {
    return ~set & all & (group_starts | ((set << 1) & ~group_starts));
  };

  // Bounds to cut the forward pass with: the float total of a pairing of least exact total,
  // which is at least the least float total and within its rounding; and, from its dual, a sum
  // that rows k..m-1 add at least when the columns of S are taken: the row potentials from k on
  // and the column potentials off S (those of S summed by 11-bit tables).
  const detail::Assignment exact = detail::least_assignment(rows, columns);
  std::vector<int> exact_best(exact.column_of_row.begin(), exact.column_of_row.end());
  const float bound = float_total(rows, columns, exact_best);
  std::vector<double> rows_from(m + 1, 0.0);
  for (std::size_t i = m; i-- > 0;) {
    rows_from[i] = rows_from[i + 1] + exact.row_potential[i];
  }
  double columns_all = 0.0;
  std::array<std::vector<double>, 3> columns_in;  // bits 0-10, 11-21, 22-25
  for (std::size_t part = 0; part < 3; ++part) {
    columns_in[part].assign(2048, 0.0);
    for (std::size_t v = 1; v < 2048; ++v) {
      const std::size_t low = static_cast<std::size_t>(std::countr_zero(v));
      const std::size_t b = part * 11 + low;
      columns_in[part][v] =
          columns_in[part][v & (v - 1)] + (b < n ? exact.column_potential[column_of_bit[b]] : 0.0);
    }
  }
  for (std::size_t b = 0; b < n; ++b) {
    columns_all += exact.column_potential[column_of_bit[b]];
  }
  const auto rest_at_least = [&](std::uint32_t set, std::size_t k) {
    const double taken_columns =
        columns_in[0][set & 0x7ff] + columns_in[1][(set >> 11) & 0x7ff] + columns_in[2][set >> 22];
    return rows_from[k] + (columns_all - taken_columns) - exact.slack;
  };

  // Forward: limit[S] becomes the least partial over the ways rows 0..|S|-1 take S (infinite
  // while no way is known). Sets are met in numeric order, after every subset, so each set's
  // value is whole when it is met and is then handed on to the sets one column larger. A set
  // from which every completion totals more than `bound` lies on no least pairing: it stays
  // infinite and hands nothing on, so the sets that only it reaches cost nothing. Each step
  // rounds by less than 2^-23 of the total, so over at most 26 steps a total is at least
  // (partial + rest) (1 - 2^-18) (computed in double, whose roundings the margin covers).
  constexpr float kUnreached = std::numeric_limits<float>::infinity();
  std::vector<float> limit(sets, kUnreached);
  limit[0] = 0.0f;
  float least = kUnreached;
  const double cut = static_cast<double>(bound);
  for (std::uint32_t set = 0; set < sets; ++set) {
    const float partial = limit[set];
    if (partial == kUnreached) {
      continue;
    }
    const std::size_t k = rows_of(set);
    if ((static_cast<double>(partial) + rest_at_least(set, k)) * kTotalMargin > cut) {
      limit[set] = kUnreached;
      continue;
    }
    if (k == m) {
      least = std::min(least, partial);
      continue;
    }
    const double* row = &distance[k * n];
    for (std::uint32_t free = first_free(set); free != 0; free &= free - 1) {
      const int b = std::countr_zero(free);
      float& next = limit[set | (std::uint32_t{1} << b)];
      next = std::min(next, add(partial, row[b]));
    }
  }
  // Strictly below: a pairing only replaces a best that totals more.
  if (!(least < above)) {
    return result;
  }

  // Backward: limit[S] becomes the largest partial from which rows |S|..m-1 can still reach
  // `least`, at most `least` itself; supersets come later in numeric order, so they are done
  // first. Every partial met at S is at least the forward value there, so a set whose limit
  // would be below it lies on no least pairing, and the sets below it need not invert its
  // limit (they would get less than their own forward value): such a set is marked kNone, or
  // keeps a forward value above `least`, and either reads as no limit. A start cannot exceed
  // limit - distance by more than about half an ulp of limit, which skips the inversions that
  // could not raise the largest.
  const auto usable = [least](float set_limit) { return set_limit >= 0.0f && set_limit <= least; };
  for (std::uint32_t set = sets; set-- > 0;) {
    const float forward = limit[set];
    if (!(forward <= least)) {
      continue;
    }
    const std::size_t k = rows_of(set);
    float largest = kNone;
    if (k == m) {
      largest = least;
    } else {
      const double* row = &distance[k * n];
      for (std::uint32_t free = first_free(set); free != 0; free &= free - 1) {
        const int b = std::countr_zero(free);
        const float next_limit = limit[set | (std::uint32_t{1} << b)];
        const double t = static_cast<double>(next_limit);
        if (usable(next_limit) &&
            (t - row[b]) + t * kStartSlack >= static_cast<double>(std::max(largest, forward))) {
          largest = std::max(largest, largest_start(next_limit, row[b]));
        }
      }
    }
    limit[set] = largest >= forward ? largest : kNone;
  }

  // The walk: each row the lowest free column, in the caller's order, from which the least
  // total is still reached.
  std::uint32_t taken = 0;
  float partial = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint32_t choices = first_free(taken);
    for (std::size_t j = 0; j < n; ++j) {
      const int b = bit_of_column[j];
      const std::uint32_t bit = std::uint32_t{1} << b;
      if ((choices & bit) == 0) {
        continue;
      }
      const float next = add(partial, distance[i * n + static_cast<std::size_t>(b)]);
      if (usable(limit[taken | bit]) && next <= limit[taken | bit]) {
        taken |= bit;
        partial = next;
        result.column_of_row[i] = static_cast<int>(j);
        break;
      }
    }
  }
  result.total = partial;
  return result;
}

}  // namespace binimg::compat
