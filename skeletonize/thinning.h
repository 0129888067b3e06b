// Hilditch thinning of the white (255) regions of image1 into image2.
#pragma once

#include "pgm_io.h"
#include "state.h"

namespace skeletonize {

// Connection number of the eight neighbours b[1..8] (b[0] is the pixel itself and is ignored):
// 1 for a foreground or marked neighbour counts as present.
int func_nc8(const int b[9]);

// Copies image1 into image2 (x_size2, y_size2 follow the input) and thins it there in passes,
// printing the opening line and one "path : N" line per pass.
void thinning();

// thinning() without the copy, for a run that needs image1 no more: image2 takes over image1's
// raster (the same console and the same image2), and image1 is left empty (0 x 0).
void thinning_in_place();

}  // namespace skeletonize
