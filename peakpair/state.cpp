/*
 * Defines the run's shared tables and counters, which start zero, null or empty, except min, which
 * starts at kNoPairingTotal.
 */
#include "state.h"

namespace peakpair {

int Data1[3][kMaxPeaks];
int Data2[3][kMaxPeaks];
int Data1_Coord_Num;
int Data2_Coord_Num;
char FileName[20];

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

}  // namespace peakpair
