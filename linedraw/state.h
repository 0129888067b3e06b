// linedraw's state for one run: the name buffers, the lines-only raster and the peak table.
#pragma once

#include "binimg/image.h"

namespace linedraw {

extern char load_file_name[25];
extern char save_file_name[25];

// The lines-only raster, written as "Hough.pgm": 0, or 255 where a line was drawn. Allocated at
// the original's size by size_image3; a byte a pixel, since only a cell's low 8 bits are ever
// written out.
extern binimg::Image image3;

inline constexpr int kMaxPeaks = 100;

// The peak table: rho index, theta index and votes of each listed cell, in scan order.
extern int Hough_CL_R[kMaxPeaks][3];
extern int Hough_CL_CNT;

// Makes image3 width x height, all 0 (empty for a size of 0); without the memory, a message and
// status 1.
void size_image3(int width, int height);

}  // namespace linedraw
