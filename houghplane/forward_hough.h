// Forward Hough transform for straight lines: the 360 x 720 theta-rho vote plane of an image, in
// the geometry linedraw draws its lines with.
//
// Column t is theta = t / 2 degrees, row r is rho = 2 ((r - 360) S / 720) with
// S = H K + W K (K = 0.6666666666666666, W x H the image's size); sin and cos are taken of
// (theta / 180) 3.141592653589, formed in the same order as linedraw does, so the line linedraw
// draws for a cell passes through the pixels that voted for it. Every 255 pixel (x, y) votes, in
// every column, for the row nearest to x cos(theta) + y sin(theta); votes beyond the 720 rows
// are dropped.
//
// The plane written, "HoughPlane.pgm", is either
//  - the peaks (default): only the local maxima of the votes that stand for a line of their own,
//    scaled so that the strongest kept cell is 255, everything else 0 (hough_peaks.cpp tells
//    the rule); or
//  - the raw votes: every cell, scaled so that the strongest is 255 when it is above 255.
//
// Steps, in the order main runs them after reading the image into image1: plane_geometry,
// vote_lines, keep_peaks or scale_all_votes, print_report, save_hough_plane.
#pragma once

#include "pgm_io.h"

extern char load_file_name[25];

// The constants of linedraw's geometry: the shortened pi and the double nearest 2/3.
inline constexpr double kPi = 3.141592653589;
inline constexpr double kK = 0.6666666666666666;

inline constexpr int kPlaneWidth = 360;   // theta indices
inline constexpr int kPlaneHeight = 720;  // rho indices

// Votes per cell, [rho index][theta index]. A cell gets at most one vote per pixel, so it stays
// within 8192 x 8192 = 2^26.
extern int hough_votes[kPlaneHeight][kPlaneWidth];
// The plane as written.
extern unsigned char hough_plane[kPlaneHeight][kPlaneWidth];

// sin and cos of each column's angle and S = H K + W K of the image read, set by plane_geometry.
extern double theta_sin[kPlaneWidth];
extern double theta_cos[kPlaneWidth];
extern double plane_S;

extern bool raw_mode;       // all votes instead of the peaks
extern int white_pixels;    // pixels of exactly 255 in the image
extern int strongest_vote;  // the largest cell of hough_votes
extern int cells_kept;      // nonzero cells of hough_plane

// Sets theta_sin, theta_cos and plane_S for the image in image1 (x_size1 x y_size1).
void plane_geometry();
// The row nearest to x cos(theta) + y sin(theta) in column t, or -1 beyond the plane.
int rho_row(int x, int y, int t);
// Counts the votes of the image in image1 into hough_votes and finds strongest_vote.
void vote_lines();
// Fills hough_plane with the peaks of hough_votes (hough_peaks.cpp tells the rule). Marks the
// pixels of image1 that the kept lines explain as 254.
void keep_peaks();
// Whether no cell within 2 columns and 2 rows of cell (t, r) has more votes and none of them
// before it in scan order has as many; columns wrap at 180 degrees, where column 359 meets
// column 0 at row 720 - r.
bool is_local_maximum(int t, int r);
// Fills hough_plane with every cell of hough_votes, scaled to 255 at most.
void scale_all_votes();
// What was done, on standard output.
void print_report();
// Writes hough_plane as "HoughPlane.pgm".
void save_hough_plane();

// votes scaled so that `strongest` becomes 255, rounded to nearest.
int scale_vote(int votes, int strongest);
