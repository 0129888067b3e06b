// linedraw's steps: from a 360 x 720 theta-rho vote plane, list the strong cells as peaks and
// draw the line of each over a dimmed copy of the original image, as short adapters over
// binimg::hough_list_peaks and binimg::hough_draw_line (binimg/hough_lines.h tells the geometry).
//
// Steps, in the order the driver runs them: initial, (read the original), move_image1_to_image2,
// (read the plane), check_data, inverse_Hough_transform (which draws the line of every cell of
// 10 votes or more), save_Hough_CL, save_image_data_Hough_only, (write image2).
#pragma once

#include "pgm_io.h"
#include "state.h"

namespace linedraw {

// Leaves image3 empty: it is allocated at the original's size once that is known.
void initial();
// Takes the original's size into x_size2, y_size2, copies it into image2 with 255 dimmed to 80
// and makes image3 black at that size.
void move_image1_to_image2();
// Ends the run with status 1 unless the image read last is 360 x 720.
void check_data();
// Lists every cell above 10 votes (at most 100) and draws every cell of 10 votes or more.
void inverse_Hough_transform();
// Draws the line of the cell at theta index t, rho index r into image2 and image3 in 255.
void extract_line(int t, int r);
// Writes "Hough_R.txt" from the peak table.
void save_Hough_CL();
// Writes image3 as "Hough.pgm" at x_size2 x y_size2.
void save_image_data_Hough_only();

}  // namespace linedraw
