/*
 * Pairs two peak lists at the least total distance and reports the total and the pairing matrix.
 * choose_rows points the Temp1 and Temp2 globals at the lists, search_pairing sizes the matrices
 * and runs find_pair, and report_pairing writes the result. That order matters, because each step
 * reads globals set by the one before.
 */
#include "matching.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "binimg/compat/match.h"
#include "output_file.h"

namespace peakpair {

namespace {

// Takes the entries from index `from` on; a start at or past count gives an empty list. Votes are
// set to 0.
std::vector<binimg::Peak> peaks_of(const int* rho, const int* theta, int count, int from) {
  std::vector<binimg::Peak> peaks;
  for (int i = from; i < count; ++i) {
    peaks.push_back({rho[i], theta[i], 0});
  }
  return peaks;
}

// The total cut to an integer; min never leaves 0..9999999, the guard keeps the cast defined.
int truncated_total() {
  // Written as a negation so that a NaN total also gives 0; 12.9 is cut to 12.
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
  return binimg::peak_distance({rho1, theta1, 0}, {rho2, theta2, 0});
}

// Pairs the rows from k on, a negative k counting as 0, with all the columns. min is the total to
// beat and must hold its starting value beforehand; best_matrix must already have m rows.
double find_pair(int k) {
  const int m = Temp1_Coord_Num, n = Temp2_Coord_Num;
  const std::vector<binimg::Peak> rows = peaks_of(Temp1_Y, Temp1_X, m, k < 0 ? 0 : k);
  const std::vector<binimg::Peak> columns = peaks_of(Temp2_Y, Temp2_X, n, 0);
  const binimg::compat::FirstLeastPairing best =
      binimg::compat::first_least_pairing(rows, columns, min);
  temp = best.total;
  // A total equal to min leaves the earlier pairing in place.
  if (best.total < min) {
    min = best.total;
    const auto paired = binimg::compat::pairing_matrix(best.column_of_row, columns.size());
    for (std::size_t i = 0; i < paired.size(); ++i) {
      // The paired rows are the last ones of the matrix: with m = 5 and k = 2, three rows land at
      // 2 to 4.
      best_matrix[i + static_cast<std::size_t>(m) - paired.size()] = paired[i];
    }
  }
  return min;
}

void Two_Part_Matching() {
  std::printf("Temp1_%d,Temp2 %d\n", Temp1_Coord_Num, Temp2_Coord_Num);
  choose_rows();
  std::printf("Temp1_%d,Temp2 %d\n", Temp1_Coord_Num, Temp2_Coord_Num);
  try {
    search_pairing();
  } catch (const std::bad_alloc&) {
    std::puts(" memory is not enough ");
    std::exit(1);
  }
  report_pairing();
}

void choose_rows() {
  // The shorter list gives the rows; on equal counts the template list.
  const bool target_rows = Data1_Coord_Num < Data2_Coord_Num;
  int(&rows)[3][kMaxPeaks] = target_rows ? Data1 : Data2;
  int(&columns)[3][kMaxPeaks] = target_rows ? Data2 : Data1;
  Temp1_Coord_Num = target_rows ? Data1_Coord_Num : Data2_Coord_Num;
  Temp2_Coord_Num = target_rows ? Data2_Coord_Num : Data1_Coord_Num;
  // These pointers refer into Data1 and Data2 without a copy; row 1 holds theta and row 0 rho.
  Temp1_X = rows[1];
  Temp1_Y = rows[0];
  Temp2_X = columns[1];
  Temp2_Y = columns[0];
}

void search_pairing() {
  const auto m = static_cast<std::size_t>(Temp1_Coord_Num);
  const auto n = static_cast<std::size_t>(Temp2_Coord_Num);
  matrix.assign(m, std::vector<int>(n, 0));
  best_matrix.assign(m, std::vector<int>(n, 0));
  column.assign(n, 0);
  min = static_cast<float>(find_pair(0));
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

}  // namespace peakpair
