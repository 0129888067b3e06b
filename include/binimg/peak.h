// A peak: one cell of the theta-rho plane (binimg/hough_geometry.h) with its votes. The vote
// plane's peak search, the listing of a plane's peaks, the peak lists read from text and the
// matching of two lists all speak of peaks in this one type, so a list goes from one to the next
// as it is.
//
// Indices are any int: lists read from text may hold values outside the plane, and every
// function over peaks is defined for them. Votes are 64-bit: a cell of the vote plane counts up to
// 2^32 - 1 pixels, and a list read from text may hold negative ones.
#pragma once

#include <cstdint>

namespace binimg {

struct Peak {
  int rho_index = 0;       // row of the plane
  int theta_index = 0;     // column of the plane
  std::int64_t votes = 0;  // the cell's votes or value
  friend bool operator==(const Peak&, const Peak&) = default;
};

}  // namespace binimg
