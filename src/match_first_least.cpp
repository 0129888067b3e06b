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

  std::vector<double> distance(m * n);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      distance[i * n + j] = plane_distance(rows[i], columns[j]);
    }
  }
  const std::uint32_t sets = std::uint32_t{1} << n;
  const auto rows_of = [](std::uint32_t set) {
    return static_cast<std::size_t>(std::popcount(set));
  };

  // Forward: limit[S] is first the least partial over the ways rows 0..|S|-1 take S.
  std::vector<float> limit(sets);
  limit[0] = 0.0f;
  float least = std::numeric_limits<float>::infinity();
  for (std::uint32_t set = 1; set < sets; ++set) {
    const std::size_t k = rows_of(set);
    if (k > m) {
      continue;
    }
    const double* row = &distance[(k - 1) * n];
    float partial = std::numeric_limits<float>::infinity();
    for (std::uint32_t rest = set; rest != 0; rest &= rest - 1) {
      const int j = std::countr_zero(rest);
      partial = std::min(partial, add(limit[set & ~(std::uint32_t{1} << j)], row[j]));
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
  // set cannot lie on a least pairing, and the sets below it need not invert its limit (what
  // they would get is below their own forward value). Most sets end so, and cost no inversion.
  for (std::uint32_t set = sets; set-- > 0;) {
    const std::size_t k = rows_of(set);
    if (k > m) {
      continue;
    }
    const float forward = limit[set];
    float largest = kNone;
    if (k == m) {
      largest = least;
    } else {
      const double* row = &distance[k * n];
      for (std::uint32_t free = ~set & (sets - 1); free != 0; free &= free - 1) {
        const int j = std::countr_zero(free);
        const float next_limit = limit[set | (std::uint32_t{1} << j)];
        if (next_limit >= 0.0f) {
          largest = std::max(largest, largest_start(next_limit, row[j]));
        }
      }
    }
    limit[set] = largest >= forward ? largest : kNone;
  }

  // The walk: each row the lowest free column from which the least total is still reached.
  std::uint32_t taken = 0;
  float partial = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t bit = std::uint32_t{1} << j;
      const float next = add(partial, distance[i * n + j]);
      if ((taken & bit) == 0 && next <= limit[taken | bit]) {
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
