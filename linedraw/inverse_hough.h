// Inverse Hough transform for straight lines: from a 360 x 720 theta-rho vote plane, list the
// strong cells as peaks and draw the line of each over a dimmed copy of the original image.
//
// The plane, read into image1 after the original: column t is theta = t / 2 degrees (0 to
// 179.5), row r is rho = 2 ((r - 360) S / 720) with S = H K + W K, K = 0.6666666666666666 and
// W x H the original's size; a cell's line is x cos(theta) + y sin(theta) = rho, x the column
// and y the row of the original. A cell holds its votes as a byte.
//
// Steps, in the order the driver runs them: initial, (read the original), move_image1_to_image2,
// (read the plane), check_data, inverse_Hough_transform (which calls extract_line for every
// cell of 10 votes or more), save_Hough_CL, save_image_data_Hough_only, (write image2).
#pragma once

#include "pgm_io.h"

extern char load_file_name[25];
extern char save_file_name[25];

// The lines-only raster, written as "Hough.pgm": 0, or 255 where a line was drawn. Static and so
// zero at start; only the rows and columns of the original's corner are ever touched, and only
// the low 8 bits of a cell are ever written.
extern int image3[kRasterSide][kRasterSide];

inline constexpr int kPlaneWidth = 360;   // theta indices
inline constexpr int kPlaneHeight = 720;  // rho indices
inline constexpr int kMaxPeaks = 100;

// The peak table: rho index, theta index and votes of each listed cell, in scan order.
extern int Hough_CL_R[kMaxPeaks][3];
extern int Hough_CL_CNT;

// image3 is static storage, zero at start, so there is nothing left to clear here: clearing it
// again would bring all of its 256 MiB into memory whatever the image's size.
void initial();
// Takes the original's size into x_size2, y_size2 and copies it into image2 with 255 dimmed to 80.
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
