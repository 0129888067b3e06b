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

// The columns in the search's bit order. Columns of the same cell are interchangeable: of a group
// of them only the lowest free one need be tried, as taking it in place of a higher twin changes
// no distance and comes first. Each group's columns sit on adjacent bits (groups in order of
// first appearance), so a set of columns that takes only the lowest of each group is one whose
// bits within each group form a run from its first bit.
struct ColumnBits {
  std::vector<std::size_t> column_of_bit;
  std::vector<int> bit_of_column;
  std::uint32_t group_starts = 0;  // the first bit of every group
};

ColumnBits group_twin_columns(std::span<const Peak> columns) {
  const std::size_t n = columns.size();
  ColumnBits bits;
  std::vector<bool> placed(n, false);
  for (std::size_t j = 0; j < n; ++j) {
    if (placed[j]) {
      continue;
    }
    bits.group_starts |= std::uint32_t{1} << bits.column_of_bit.size();
    for (std::size_t twin = j; twin < n; ++twin) {
      if (!placed[twin] && columns[twin].rho_index == columns[j].rho_index &&
          columns[twin].theta_index == columns[j].theta_index) {
        placed[twin] = true;
        bits.column_of_bit.push_back(twin);
      }
    }
  }
  bits.bit_of_column.resize(n);
  for (std::size_t b = 0; b < n; ++b) {
    bits.bit_of_column[bits.column_of_bit[b]] = static_cast<int>(b);
  }
  return bits;
}

// Bounds to cut the forward pass with: the float total of a pairing of least exact total, which
// is at least the least float total and within its rounding; and, from its dual, a sum that rows
// k..m-1 add at least when the columns of S are taken: the row potentials from k on and the
// column potentials off S (those of S summed by 11-bit tables).
class ExactBounds {
 public:
  ExactBounds(std::span<const Peak> rows, std::span<const Peak> columns, const ColumnBits& bits)
      : exact_(detail::least_assignment(rows, columns)) {
    const std::size_t m = rows.size(), n = columns.size();
    const std::vector<int> exact_best(exact_.column_of_row.begin(), exact_.column_of_row.end());
    bound_ = float_total(rows, columns, exact_best);
    rows_from_.assign(m + 1, 0.0);
    for (std::size_t i = m; i-- > 0;) {
      rows_from_[i] = rows_from_[i + 1] + exact_.row_potential[i];
    }
    for (std::size_t part = 0; part < 3; ++part) {
      columns_in_[part].assign(2048, 0.0);
      for (std::size_t v = 1; v < 2048; ++v) {
        const std::size_t low = static_cast<std::size_t>(std::countr_zero(v));
        const std::size_t b = part * 11 + low;
        columns_in_[part][v] = columns_in_[part][v & (v - 1)] +
                               (b < n ? exact_.column_potential[bits.column_of_bit[b]] : 0.0);
      }
    }
    for (std::size_t b = 0; b < n; ++b) {
      columns_all_ += exact_.column_potential[bits.column_of_bit[b]];
    }
  }

  // The float total of an exact least pairing.
  float bound() const noexcept { return bound_; }
  // At least what rows k..m-1 add once the columns of `set` are taken.
  double rest_at_least(std::uint32_t set, std::size_t k) const noexcept {
    const double taken_columns = columns_in_[0][set & 0x7ff] + columns_in_[1][(set >> 11) & 0x7ff] +
                                 columns_in_[2][set >> 22];
    return rows_from_[k] + (columns_all_ - taken_columns) - exact_.slack;
  }

 private:
  detail::Assignment exact_;
  float bound_ = 0.0f;
  std::vector<double> rows_from_;
  double columns_all_ = 0.0;
  std::array<std::vector<double>, 3> columns_in_;  // bits 0-10, 11-21, 22-25
};

// The search over the sets of columns taken, limit[S] holding first the forward and then the
// backward value of each set.
class FirstLeastSearch {
 public:
  FirstLeastSearch(std::span<const Peak> rows, std::span<const Peak> columns)
      : m_(rows.size()),
        n_(columns.size()),
        bits_(group_twin_columns(columns)),
        distance_(m_ * n_),
        all_((std::uint32_t{1} << n_) - 1),
        limit_(std::size_t{1} << n_, kUnreached) {
    for (std::size_t b = 0; b < n_; ++b) {
      for (std::size_t i = 0; i < m_; ++i) {
        distance_[i * n_ + b] = peak_distance(rows[i], columns[bits_.column_of_bit[b]]);
      }
    }
  }

  // Forward: limit[S] becomes the least partial over the ways rows 0..|S|-1 take S (infinite
  // while no way is known). Sets are met in numeric order, after every subset, so each set's
  // value is whole when it is met and is then handed on to the sets one column larger. A set
  // from which every completion totals more than the bound lies on no least pairing: it stays
  // infinite and hands nothing on, so the sets that only it reaches cost nothing. Each step
  // rounds by less than 2^-23 of the total, so over at most 26 steps a total is at least
  // (partial + rest) (1 - 2^-18) (computed in double, whose roundings the margin covers).
  // Returns the least float total.
  float forward(const ExactBounds& bounds) {
    limit_[0] = 0.0f;
    float least = kUnreached;
    const double cut = static_cast<double>(bounds.bound());
    const auto sets = static_cast<std::uint32_t>(limit_.size());
    for (std::uint32_t set = 0; set < sets; ++set) {
      const float partial = limit_[set];
      if (partial == kUnreached) {
        continue;
      }
      const std::size_t k = rows_of(set);
      if ((static_cast<double>(partial) + bounds.rest_at_least(set, k)) * kTotalMargin > cut) {
        limit_[set] = kUnreached;
        continue;
      }
      if (k == m_) {
        least = std::min(least, partial);
        continue;
      }
      const double* row = &distance_[k * n_];
      for (std::uint32_t free = first_free(set); free != 0; free &= free - 1) {
        const int b = std::countr_zero(free);
        float& next = limit_[set | (std::uint32_t{1} << b)];
        next = std::min(next, add(partial, row[b]));
      }
    }
    return least;
  }

  // Backward: limit[S] becomes the largest partial from which rows |S|..m-1 can still reach
  // `least`, at most `least` itself; supersets come later in numeric order, so they are done
  // first. Every partial met at S is at least the forward value there, so a set whose limit
  // would be below it lies on no least pairing, and the sets below it need not invert its
  // limit (they would get less than their own forward value): such a set is marked kNone, or
  // keeps a forward value above `least`, and either reads as no limit. A start cannot exceed
  // limit - distance by more than about half an ulp of limit, which skips the inversions that
  // could not raise the largest.
  void backward(float least) {
    least_ = least;
    for (auto set = static_cast<std::uint32_t>(limit_.size()); set-- > 0;) {
      const float forward = limit_[set];
      if (!(forward <= least)) {
        continue;
      }
      const std::size_t k = rows_of(set);
      float largest = kNone;
      if (k == m_) {
        largest = least;
      } else {
        const double* row = &distance_[k * n_];
        for (std::uint32_t free = first_free(set); free != 0; free &= free - 1) {
          const int b = std::countr_zero(free);
          const float next_limit = limit_[set | (std::uint32_t{1} << b)];
          const double t = static_cast<double>(next_limit);
          if (usable(next_limit) &&
              (t - row[b]) + t * kStartSlack >= static_cast<double>(std::max(largest, forward))) {
            largest = std::max(largest, largest_start(next_limit, row[b]));
          }
        }
      }
      limit_[set] = largest >= forward ? largest : kNone;
    }
  }

  // The walk: each row the lowest free column, in the caller's order, from which the least
  // total is still reached. Fills column_of_row and returns the total.
  float walk(std::vector<int>& column_of_row) const {
    std::uint32_t taken = 0;
    float partial = 0.0f;
    for (std::size_t i = 0; i < m_; ++i) {
      const std::uint32_t choices = first_free(taken);
      for (std::size_t j = 0; j < n_; ++j) {
        const int b = bits_.bit_of_column[j];
        const std::uint32_t bit = std::uint32_t{1} << b;
        if ((choices & bit) == 0) {
          continue;
        }
        const float next = add(partial, distance_[i * n_ + static_cast<std::size_t>(b)]);
        if (usable(limit_[taken | bit]) && next <= limit_[taken | bit]) {
          taken |= bit;
          partial = next;
          column_of_row[i] = static_cast<int>(j);
          break;
        }
      }
    }
    return partial;
  }

  const ColumnBits& bits() const noexcept { return bits_; }

 private:
  static constexpr float kUnreached = std::numeric_limits<float>::infinity();

  // The rows a set's columns have taken: its bits, counted by 11-bit tables.
  static std::size_t rows_of(std::uint32_t set) {
    return static_cast<std::size_t>(kBitsIn[set & 0x7ff] + kBitsIn[(set >> 11) & 0x7ff] +
                                    kBitsIn[set >> 22]);
  }
  // The first free bit of each group: only sets whose bits run from each group's first are met.
  std::uint32_t first_free(std::uint32_t set) const {
    return ~set & all_ & (bits_.group_starts | ((set << 1) & ~bits_.group_starts));
  }
  bool usable(float set_limit) const { return set_limit >= 0.0f && set_limit <= least_; }

  std::size_t m_;
  std::size_t n_;
  ColumnBits bits_;
  std::vector<double> distance_;  // by row and bit
  std::uint32_t all_;
  std::vector<float> limit_;
  float least_ = kUnreached;
};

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
  FirstLeastSearch search(rows, columns);
  const float least = search.forward(ExactBounds(rows, columns, search.bits()));
  // Strictly below: a pairing only replaces a best that totals more.
  if (!(least < above)) {
    return result;
  }
  search.backward(least);
  result.total = search.walk(result.column_of_row);
  return result;
}

}  // namespace binimg::compat
