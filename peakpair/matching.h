// Least-distance pairing of the two peak lists.
//
// Two_Part_Matching() pairs every peak of the shorter list (the rows; on equal counts the
// template list) with a distinct peak of the other list (the columns) so that the total distance
// is least, and prints and writes the result:
//   "Temp1_%d,Temp2 %d\n" before the rows are chosen (always 0 0) and again after, then
//   "TP.txt" gets "%d\n" with the least total cut to an integer, then the console gets "%lf\n"
//   with the total and the best pairing as 0/1 rows, "%d " per entry and a line feed per row.
// A "TP.txt" that cannot be created or written is reported by name (any partial file removed)
// and ends the run with status 1; so does memory that cannot be had.
//
// The result is that of trying every pairing in lexicographic order of the columns chosen for
// row 0, 1, ..., scoring each as a 32-bit float sum of the pairs' distances in row order (each
// partial sum formed in double and stored back into a float), and keeping the first pairing
// whose total is strictly below every earlier one, starting from 9999999: the library's
// first_least_pairing, which finds it without scoring every pairing.
#pragma once

#include "peak_list.h"
#include "state.h"

namespace peakpair {

void Two_Part_Matching();

// The steps of Two_Part_Matching between its console lines, without output, for the tests and
// the fuzz targets: choose_rows() points the Temp tables at the row list and the column list;
// search_pairing() then finds min and best_matrix from min's current value (9999999 at start).
void choose_rows();
void search_pairing();

// The last steps of Two_Part_Matching: "TP.txt" from min, then min and best_matrix on the console.
void report_pairing();

// Pairs rows k..m-1 of the tables Two_Part_Matching prepares, keeping in best_matrix the first
// pairing that totals below min, and returns min. Two_Part_Matching asks for k = 0, with no row
// paired yet; rows before k are taken as unpaired.
double find_pair(int k);

// Distance in the theta-rho plane between a row peak and a column peak, the least of the direct
// one and the two that take the row peak's line written half a turn ahead or behind (theta
// +-360 indices with the rho index mirrored to 720 - rho).
double MIN_Distance(int rho1, int theta1, int rho2, int theta2);

}  // namespace peakpair
