// rotator's steps: image1 turned about its centre into image2, by forward mapping, and cleaned
// up (isolated white pixels removed, black pixels with four or more white neighbours filled).
#pragma once

#include "pgm_io.h"
#include "state.h"

namespace rotator {

// Nothing to prepare: every raster is allocated at the image's size once that is known.
void intial();

// Rotates image1 (x_size1 by y_size1) by THITA into image2 at the same size and cleans it up,
// printing the filter heading and the cosine and sine of the angle. Without the memory for its
// working rows, a message and status 1.
void normal();

// The two filters over the image area of image2 (x_size2 by y_size2); neighbours outside the
// image area count as 0. normal runs them last; alone they serve the tests.
// A 255 whose eight neighbours are all 0 becomes 0, in place.
void remove_isolated_pixels();
// A 0 with more than three 255 neighbours becomes 255; the counts read image2 as it was before,
// the results go into image3, which ends as a copy of the result.
void fill_holes();

}  // namespace rotator
