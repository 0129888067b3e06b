// Where a kept peak's segment really lies. A short or thick segment gives a ridge of near-equal
// cells rather than one peak, and which of them is tallest is decided by how its pixels fall on
// the grid, often a degree off: far from the origin that is several pixels of rho. So the line is
// fitted to the pixels themselves and the cell nearest to it taken instead.
#pragma once

#include <functional>

#include "binimg/hough_geometry.h"
#include "binimg/image.h"

namespace binimg::detail {

struct RefinedCell {
  int theta_index = 0;
  int rho_index = 0;
  // Half the width of the fitted stroke plus half a pixel: how far from its line the pixels of
  // the segment reach.
  double reach = 0;
  // Of the stretch of pixels fitted, in pixels; 0 when none was found or the fitted line lies
  // beyond the plane's rows.
  double length = 0;
  bool fitted = false;  // false: too few pixels to fit, the cell and reach are the given ones
  // The fitted line itself, x c + y s = rho with (c, s) of length 1: the cell's line as given
  // when nothing was fitted.
  double c = 0, s = 0, rho = 0;
};

// Fits a line to the pixels near the line of cell (t, r) for which `counts(x, y)` holds (the
// foreground pixels no stronger line explains), along the densest stretch of them, and returns
// the cell nearest to that line at the stretch's centre. Falls back to (t, r) when too few pixels
// support a fit or the fit strays from (t, r) further than a ridge reaches.
RefinedCell refine_peak(const HoughGeometry& g, int t, int r,
                        const std::function<bool(int, int)>& counts);

}  // namespace binimg::detail
