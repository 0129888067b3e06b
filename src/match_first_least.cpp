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

#include "binimg/image.h"
#include "binimg/match.h"

namespace binimg {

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
  if (limit < 0.0f || add(0.0f, distance) > limit) {
    return kNone;
  }
  const auto fits = [&](std::uint32_t bits) { return add(float_of(bits), distance) <= limit; };
  const std::uint32_t past = bits_of(limit) + 1;  // the float after limit never fits
  const double guess = static_cast<double>(limit) - distance;
  const std::uint32_t from = guess <= 0.0 ? 0 : std::min(bits_of(static_cast<float>(guess)), past);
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
constexpr double kStartSlack = 1.0 / (1 << 21);  // above 2^-22 by far more than the rounding

}  // namespace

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
      distance[i * n + b] = plane_distance(rows[i], columns[column_of_bit[b]]);
    }
  }
  const std::uint32_t sets = std::uint32_t{1} << n;
  const std::uint32_t all = sets - 1;
  const auto rows_of = [](std::uint32_t set) {
    return static_cast<std::size_t>(kBitsIn[set & 0x7ff] + kBitsIn[(set >> 11) & 0x7ff] +
                                    kBitsIn[set >> 22]);
  };
  // Every bit of the set that is not a group's first has the bit below it in the set.
  const auto runs_only = [&](std::uint32_t set) { return ((set & ~group_starts) >> 1 & ~set) == 0; };
  // The last taken bit of each group, and the first free one.
  const auto last_taken = [&](std::uint32_t set) {
    return set & ~((set >> 1) & ~(group_starts >> 1));
  };
  const auto first_free = [&](std::uint32_t set) {
    return ~set & all & (group_starts | ((set << 1) & ~group_starts));
  };

  // A bound to cut the forward pass with: the float total of a pairing of least exact total,
  // which is at least the least float total and within its rounding; and for each k a sum that
  // rows k..m-1 add at least (each its nearest column, whichever is free).
  std::vector<int> exact_best(m, 0);
  for (const PeakPair& pair : match_peaks(rows, columns).pairs) {
    exact_best[pair.first] = static_cast<int>(pair.second);
  }
  const float bound = float_total(rows, columns, exact_best);
  std::vector<double> rest_at_least(m + 1, 0.0);
  for (std::size_t i = m; i-- > 0;) {
    rest_at_least[i] =
        rest_at_least[i + 1] + *std::min_element(&distance[i * n], &distance[i * n] + n);
  }

  // Forward: limit[S] is first the least partial over the ways rows 0..|S|-1 take S. A set from
  // which every completion totals more than `bound` lies on no least pairing: it is given an
  // infinite partial, which also leaves it out of the backward pass. Each step rounds by less
  // than 2^-23 of the total, so over at most 26 steps a total is at least
  // (partial + rest) (1 - 2^-18) (computed in double, whose roundings the margin covers).
  std::vector<float> limit(sets);
  limit[0] = 0.0f;
  float least = std::numeric_limits<float>::infinity();
  const double cut = static_cast<double>(bound);
  for (std::uint32_t set = 1; set < sets; ++set) {
    const std::size_t k = rows_of(set);
    if (k > m || !runs_only(set)) {
      continue;
    }
    const double* row = &distance[(k - 1) * n];
    float partial = std::numeric_limits<float>::infinity();
    for (std::uint32_t rest = last_taken(set); rest != 0; rest &= rest - 1) {
      const int b = std::countr_zero(rest);
      partial = std::min(partial, add(limit[set & ~(std::uint32_t{1} << b)], row[b]));
    }
    if ((static_cast<double>(partial) + rest_at_least[k]) * kTotalMargin > cut) {
      partial = std::numeric_limits<float>::infinity();
    }
    limit[set] = partial;
    if (k == m) {
      least = std::min(least, partial);
    }
  }
  // Strictly below: a pairing only replaces a best that totals more.
  if (!(least < above)) {
    return result;
  }

  // Backward: limit[S] becomes the largest partial from which rows |S|..m-1 can still reach
  // `least`; supersets come later in numeric order, so they are done first. Every partial met at
  // S is at least the forward value there, so a limit below it is as good as none (kNone): the
  // set lies on no least pairing, and the sets below it need not invert its limit (they would
  // get less than their own forward value). A start cannot exceed limit - distance by more than
  // 2^-22 limit, which skips the inversions that could not raise the largest.
  for (std::uint32_t set = sets; set-- > 0;) {
    const std::size_t k = rows_of(set);
    if (k > m || !runs_only(set)) {
      continue;
    }
    const float forward = limit[set];
    float largest = kNone;
    if (forward > least) {
      // No start as large as the forward value reaches the least total.
    } else if (k == m) {
      largest = least;
    } else {
      const double* row = &distance[k * n];
      for (std::uint32_t free = first_free(set); free != 0; free &= free - 1) {
        const int b = std::countr_zero(free);
        const float next_limit = limit[set | (std::uint32_t{1} << b)];
        const double t = static_cast<double>(next_limit);
        if (next_limit >= 0.0f &&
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
      if (next <= limit[taken | bit]) {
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

}  // namespace binimg
