#include "matching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "output_file.h"

int Temp1_Coord_Num;
int Temp2_Coord_Num;
int* Temp1_X;
int* Temp1_Y;
int* Temp2_X;
int* Temp2_Y;
std::vector<std::vector<int>> matrix;
std::vector<std::vector<int>> best_matrix;
std::vector<int> column;
float temp;
float min = kNoPairingTotal;
std::uint64_t scored_pairings;

// Which pairings the search may leave out.
//
// Scoring replaces the best only with a total strictly below every total scored before. So a
// pairing, or a whole branch, may be passed over when it provably cannot total strictly less
// than `min` at that moment: scored, it would have changed nothing. By induction over the order,
// after the search passes a pairing (scored, cut or skipped) min is at most its total; and the
// first pairing of least total is never passed over, since every pairing before it totals more.
// The result is therefore that of scoring every pairing. The rules, for a branch whose rows
// 0..k-1 are paired with float partial total p = partial_total[k] (added in row order exactly as
// scoring adds them, so p starts every completion's summation):
//
// 1. Each step s' = float(double(s) + d) with d >= 0 gives s' >= s (both roundings are monotone
//    and s is representable), so every completion totals T >= p: cut when p >= min.
// 2. One step rounds to double (error at most 2^-53 s') and then to float (at most 2^-24 s'), so
//    |s' - (s + d)| < 2^-23 s' <= 2^-23 T. Over the r <= 20 open rows T >= p + D - r 2^-23 T,
//    with D the exact sum of the completion's remaining distances, so T < min implies
//    p + D < min (1 + 20 2^-23). D is at least L = (least assignment of the open rows to the
//    free columns in costs floor(1024 d), exact in integers) / 1024. The test
//    double(p) + L >= double(min) (1 + 2^-18), with its two double roundings (relative 2^-53
//    each), implies p + L >= min (1 + 20 2^-23), as 2^-18 > 20 2^-23 + 2^-51: no completion
//    then totals less than min. This holds for min = 9999999 (no pairing yet) and min = 0 too.
// 3. A column identical to an earlier free column (same rho and theta index) is not tried: the
//    pairing that takes the earlier one instead, and gives this one to whichever later row took
//    the earlier one, has the same distances in the same rows, so the same total, and comes
//    first. As only the lowest free column of a group is ever taken, the taken ones form a
//    prefix of the group, and the nearest earlier twin tells whether any earlier one is free.
// 4. A branch whose rows took the same set of columns as one met before, with a partial total no
//    smaller, is not entered: the open rows and free columns are the same, and each rounded step
//    is monotone in its start, so every completion totals no less than the same completion of
//    the earlier branch, which came first. This keeps rows of one repeated peak from multiplying
//    the work by the orders in which they could take their columns.
namespace {

constexpr double kCostScale = 1024.0;  // floor(d * 1024) is exact: a power of two, d < 2^34
constexpr double kCostCap = 1.0e15;    // far above any distance, keeps the cast defined
constexpr double kBoundMargin = 1.0 + 1.0 / (1 << 18);
constexpr std::int64_t kUnreached = INT64_MAX / 4;

double pair_distance[kMaxPeaks][kMaxPeaks];
std::int64_t scaled_distance[kMaxPeaks][kMaxPeaks];
float partial_total[kMaxPeaks + 1];
int twin_column[kMaxPeaks];  // the nearest earlier identical column, or -1

// The least partial total met so far for each set of columns taken by rows 0..k-1 (bit j for
// column j). Skipping a branch is optional, so the table simply stops growing at its cap.
std::uint32_t taken_columns;
std::unordered_map<std::uint32_t, float> least_partial;
constexpr std::size_t kSetsKept = std::size_t{1} << 20;

// False when a branch with the same columns taken and no greater partial total came before.
bool first_meeting(int k) {
  const float partial = partial_total[k];
  const auto met = least_partial.find(taken_columns);
  if (met == least_partial.end()) {
    if (least_partial.size() < kSetsKept) {
      least_partial.emplace(taken_columns, partial);
    }
    return true;
  }
  if (partial >= met->second) {
    return false;
  }
  met->second = partial;
  return true;
}

void prepare_search() {
  const int m = Temp1_Coord_Num, n = Temp2_Coord_Num;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) {
      pair_distance[i][j] = MIN_Distance(Temp1_Y[i], Temp1_X[i], Temp2_Y[j], Temp2_X[j]);
      scaled_distance[i][j] = static_cast<std::int64_t>(
          std::floor(std::min(pair_distance[i][j] * kCostScale, kCostCap)));
    }
  }
  for (int j = 0; j < n; ++j) {
    twin_column[j] = -1;
    for (int earlier = j - 1; earlier >= 0 && twin_column[j] < 0; --earlier) {
      if (Temp2_X[earlier] == Temp2_X[j] && Temp2_Y[earlier] == Temp2_Y[j]) {
        twin_column[j] = earlier;
      }
    }
  }
  partial_total[0] = 0.0f;
  taken_columns = 0;
  least_partial.clear();
  scored_pairings = 0;
}

// Least sum of scaled_distance over the pairings of rows k..m-1 with distinct free columns: the
// Hungarian method (shortest augmenting paths with row and column potentials), exact in
// integers. Costs stay below 2^50 and sums of 20 of them below 2^55, far from overflow.
std::int64_t least_open_cost(int k) {
  const int open_rows = Temp1_Coord_Num - k;
  int free_column[kMaxPeaks];
  int free_count = 0;
  for (int j = 0; j < Temp2_Coord_Num; ++j) {
    if (column[j] != 1) {
      free_column[free_count++] = j;
    }
  }
  // Index 0 of the column side is the augmenting path's start; rows and columns count from 1.
  std::int64_t row_potential[kMaxPeaks + 1] = {};
  std::int64_t column_potential[kMaxPeaks + 1] = {};
  int row_of[kMaxPeaks + 1] = {};  // row holding each column, 0 for none
  int previous[kMaxPeaks + 1] = {};
  for (int row = 1; row <= open_rows; ++row) {
    std::int64_t reach[kMaxPeaks + 1];
    bool on_path[kMaxPeaks + 1];
    std::fill(reach, reach + free_count + 1, kUnreached);
    std::fill(on_path, on_path + free_count + 1, false);
    row_of[0] = row;
    int at = 0;
    do {
      on_path[at] = true;
      const int from = row_of[at];
      std::int64_t step = kUnreached;
      int next = 0;
      for (int c = 1; c <= free_count; ++c) {
        if (on_path[c]) {
          continue;
        }
        const std::int64_t reduced = scaled_distance[k + from - 1][free_column[c - 1]] -
                                     row_potential[from] - column_potential[c];
        if (reduced < reach[c]) {
          reach[c] = reduced;
          previous[c] = at;
        }
        if (reach[c] < step) {
          step = reach[c];
          next = c;
        }
      }
      for (int c = 0; c <= free_count; ++c) {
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
      const int back = previous[at];
      row_of[at] = row_of[back];
      at = back;
    } while (at != 0);
  }
  std::int64_t total = 0;
  for (int c = 1; c <= free_count; ++c) {
    if (row_of[c] != 0) {
      total += scaled_distance[k + row_of[c] - 1][free_column[c - 1]];
    }
  }
  return total;
}

// True when no completion of the k rows paired so far can total strictly less than min.
bool cannot_beat_best(int k) {
  const float partial = partial_total[k];
  if (partial >= min) {
    return true;
  }
  if (k == Temp1_Coord_Num) {
    return false;
  }
  const double bound =
      static_cast<double>(partial) + static_cast<double>(least_open_cost(k)) / kCostScale;
  return bound >= static_cast<double>(min) * kBoundMargin;
}

// The total cut to an integer; min never leaves 0..9999999, the guard keeps the cast defined.
int truncated_total() {
  if (!(min >= 0.0f)) {
    return 0;
  }
  if (min >= kNoPairingTotal) {
    return static_cast<int>(kNoPairingTotal);
  }
  return static_cast<int>(min);
}

void save_total() {
  constexpr char kName[] = "TP.txt";
  std::FILE* const out = open_output(kName, "w", true);
  std::fprintf(out, "%d\n", truncated_total());
  close_output(out, kName, true);
}

}  // namespace

double MIN_Distance(int rho1, int theta1, int rho2, int theta2) {
  // Differences in 64 bits: saturated indices would overflow 32-bit ones.
  const auto distance = [](std::int64_t d_theta, std::int64_t d_rho) {
    const auto t = static_cast<double>(d_theta), r = static_cast<double>(d_rho);
    return std::sqrt(t * t + r * r);
  };
  const std::int64_t mirrored_rho = std::int64_t{rho2} - (720 - std::int64_t{rho1});
  const double d0 = distance(std::int64_t{theta2} - theta1, std::int64_t{rho2} - rho1);
  const double d1 = distance(std::int64_t{theta2} - (std::int64_t{theta1} + 360), mirrored_rho);
  const double d2 = distance(std::int64_t{theta2} - (std::int64_t{theta1} - 360), mirrored_rho);
  return std::min({d0, d1, d2});
}

double find_pair(int k) {
  const int m = Temp1_Coord_Num, n = Temp2_Coord_Num;
  if (k == m) {
    ++scored_pairings;
    // The pairs in row order, each partial sum formed in double and kept as a float.
    temp = 0.0f;
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j) {
        if (matrix[i][j] == 1) {
          temp = static_cast<float>(static_cast<double>(temp) +
                                    MIN_Distance(Temp1_Y[i], Temp1_X[i], Temp2_Y[j], Temp2_X[j]));
        }
      }
    }
    // Strictly less: among equal totals the first pairing visited stays the best.
    if (min > temp) {
      min = temp;
      best_matrix = matrix;
    }
    return min;
  }
  for (int j = 0; j < n; ++j) {
    if (column[j] == 1 || (twin_column[j] >= 0 && column[twin_column[j]] != 1)) {
      continue;
    }
    matrix[k][j] = 1;
    column[j] = 1;
    taken_columns |= std::uint32_t{1} << j;
    partial_total[k + 1] =
        static_cast<float>(static_cast<double>(partial_total[k]) + pair_distance[k][j]);
    // A complete pairing is met only once, so only open branches are looked up.
    if ((k + 1 == m || first_meeting(k + 1)) && !cannot_beat_best(k + 1)) {
      find_pair(k + 1);
    }
    matrix[k][j] = 0;
    column[j] = 0;
    taken_columns &= ~(std::uint32_t{1} << j);
  }
  return min;
}

void Two_Part_Matching() {
  std::printf("Temp1_%d,Temp2 %d\n", Temp1_Coord_Num, Temp2_Coord_Num);
  // The shorter list gives the rows; on equal counts the template list.
  const bool target_rows = Data1_Coord_Num < Data2_Coord_Num;
  int(&rows)[3][kMaxPeaks] = target_rows ? Data1 : Data2;
  int(&columns)[3][kMaxPeaks] = target_rows ? Data2 : Data1;
  Temp1_Coord_Num = target_rows ? Data1_Coord_Num : Data2_Coord_Num;
  Temp2_Coord_Num = target_rows ? Data2_Coord_Num : Data1_Coord_Num;
  std::printf("Temp1_%d,Temp2 %d\n", Temp1_Coord_Num, Temp2_Coord_Num);
  Temp1_X = rows[1];
  Temp1_Y = rows[0];
  Temp2_X = columns[1];
  Temp2_Y = columns[0];

  const auto m = static_cast<std::size_t>(Temp1_Coord_Num);
  const auto n = static_cast<std::size_t>(Temp2_Coord_Num);
  matrix.assign(m, std::vector<int>(n, 0));
  best_matrix.assign(m, std::vector<int>(n, 0));
  column.assign(n, 0);

  prepare_search();
  min = static_cast<float>(find_pair(0));
  report_pairing();
}

void report_pairing() {
  save_total();
  std::printf("%lf\n", static_cast<double>(min));
  for (const std::vector<int>& row : best_matrix) {
    for (const int entry : row) {
      std::printf("%d ", entry);
    }
    std::printf("\n");
  }
}
