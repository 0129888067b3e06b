// The state of a peakpair run: the two peak tables, the name buffer, and the pairing's tables.
#pragma once

#include <vector>

namespace peakpair {

inline constexpr int kMaxPeaks = 20;
inline constexpr float kNoPairingTotal = 9999999.0f;  // the best total before any pairing

// Column i is peak i: row 0 its rho index, row 1 its theta index, row 2 its votes.
extern int Data1[3][kMaxPeaks];  // target
extern int Data2[3][kMaxPeaks];  // template
extern int Data1_Coord_Num;
extern int Data2_Coord_Num;
extern char FileName[20];

extern int Temp1_Coord_Num;  // m, the rows
extern int Temp2_Coord_Num;  // n >= m, the columns
// Views of the theta row (X) and the rho row (Y) of the row list and of the column list.
extern int* Temp1_X;
extern int* Temp1_Y;
extern int* Temp2_X;
extern int* Temp2_Y;
extern std::vector<std::vector<int>> matrix;       // pairing being built, m x n
extern std::vector<std::vector<int>> best_matrix;  // best pairing so far, m x n
extern std::vector<int> column;                    // 1 while column j is taken
extern float temp;                                 // total of the pairing being scored
extern float min;                                  // least total so far; starts at 9999999

}  // namespace peakpair
