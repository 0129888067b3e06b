// The two peak lists of peakpair and their reader.
//
// A peak list is text: a count, then three integers per peak (rho index, theta index, votes),
// as linedraw writes "Hough_R.txt" ("N, \n" then "r t v \n" lines).
//
// Read_Coord(1) reads the file named in FileName into Data1 and Data1_Coord_Num, Read_Coord(2)
// into Data2 and Data2_Coord_Num. It reads the way fscanf("%d") does, numbers beyond 32 bits
// saturating at the ends of int:
//   - the count, after any white space;
//   - exactly one character after the count's digits, whatever it is, which is discarded (the
//     comma of "N, ");
//   - 3 x count integers, each after any white space, into rows 0, 1, 2 of columns 0, 1, ...
// A count of 0 or less reads nothing more and leaves the list's count at 0. Text that is not a
// number, or the end of the file, stops the reading: the values not read stay 0 and the count
// stays the count read. After reading it prints both tables side by side.
// It refuses, after its "input_data  " line, with one message and status 1:
//   - a file that cannot be opened: " the file is not exist "
//   - a file whose first item is not a number (an empty file too): a message naming the file
//   - a count above 20: a message naming the file and the count
#pragma once

#include <cstdio>
#include <string_view>

#include "state.h"

namespace peakpair {

// Sets every entry of Data1 and Data2 to 0.
void initial();

void Read_Coord(int list);

// Read_Coord's reading of an open file, or of text, without console output, so it can be tested
// and fuzzed alone: the count into `announced`, then the peaks into `data` and the count into
// `count` as described above. Nothing is stored past the table.
enum class PeakListFault { none, no_count, too_many };
PeakListFault scan_peak_table(std::FILE* in, int (&data)[3][kMaxPeaks], int& count, int& announced);
PeakListFault scan_peak_table(std::string_view text, int (&data)[3][kMaxPeaks], int& count,
                              int& announced);

}  // namespace peakpair
