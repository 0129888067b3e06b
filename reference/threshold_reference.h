// The local thresholds the plain way: every pixel's window summed afresh, the border read through
// an index rule, the Gaussian as one two-dimensional sum of weights. Slow and obvious; the
// library's running sums must give the same values (the Gaussian's up to rounding).
#pragma once

#include <vector>

#include "binimg/image_file.h"
#include "binimg/threshold.h"

namespace binimg::reference {

// The threshold of every pixel, row by row; for adaptive_gaussian the weighted mean before it is
// rounded (minus the offset), so a test can tell rounding ties.
std::vector<double> local_thresholds(const GreyImage& image, const Threshold& threshold);

}  // namespace binimg::reference
