// From a theta-rho plane back to the image: the listing of a plane's peaks and the drawing of
// their lines, and each line's place in pixels and degrees (geometry in hough_geometry.h).
//
// hough_list_peaks(plane, max_peaks):
//   - scans the plane row by row (rho index 0 to 719), each row left to right (theta index 0 to
//     359), and lists every cell above 10 as a peak (rho index, theta index, value), at most
//     max_peaks of them (kNoPeakLimit: all);
//   - refuses, with binimg::Error, a plane that is not 360 x 720 ("plane is W x H, not 360 x
//     720").
//
// hough_draw_line(t, r, target): sets to 255 the pixels of the line of cell (t, r) over the
// target, any t and r (cells outside the plane included), using the target's size as the image's:
//   - for theta 45 to 135 degrees (both included) one pixel per column x, at row
//     (rho - x cos) / sin; otherwise one pixel per row y, at column (rho - y sin) / cos; each
//     quotient truncated toward zero (a value in (-1, 0) falls on 0);
//   - pixels outside the target are skipped; nothing else is written. An empty target draws
//     nothing.
// hough_draw_lines(plane, target): draws the line of every cell of 10 or more (the plane read
// again, so also the cells that the listing leaves out), in scan order; refusals as
// hough_list_peaks's.
//
// hough_cell_line(t, r, width, height): the line of cell (t, r) over a width x height image: rho in
// pixels, theta in degrees, and the first and last pixel that hough_draw_line sets (in the order
// it steps), or none when the line misses the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "binimg/export.h"
#include "binimg/hough_geometry.h"
#include "binimg/image.h"
#include "binimg/peak.h"

namespace binimg {

// A cell above this many votes is listed; one of this many or more is drawn.
inline constexpr int kPeakThreshold = 10;
inline constexpr std::size_t kNoPeakLimit = std::numeric_limits<std::size_t>::max();

BINIMG_API std::vector<Peak> hough_list_peaks(ConstImageView plane,
                                              std::size_t max_peaks = kNoPeakLimit);

BINIMG_API void hough_draw_line(int t, int r, ImageView target);
BINIMG_API void hough_draw_lines(ConstImageView plane, ImageView target);

struct HoughCellLine {
  double rho = 0;            // pixels
  double theta_degrees = 0;  // 0 to 179.5 for the plane's columns
  bool visible = false;      // whether any pixel of the line lies in the image
  int x0 = 0, y0 = 0;        // the first pixel drawn
  int x1 = 0, y1 = 0;        // the last pixel drawn
};

BINIMG_API HoughCellLine hough_cell_line(int t, int r, int width, int height);

}  // namespace binimg
