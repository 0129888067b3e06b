// houghplane's steps: the forward Hough transform of image1 into the 360 x 720 theta-rho plane
// that linedraw reads, as short adapters over binimg::hough_votes and its planes (binimg/hough.h
// tells the geometry and the rule that keeps the peaks).
//
// The plane written, "HoughPlane.pgm", is either
//  - the peaks (default): only the local maxima of the votes that stand for a line of their own,
//    scaled so that the strongest kept cell is 255, everything else 0; or
//  - the raw votes: every cell, scaled so that the strongest is 255 when it is above 255.
//
// Steps, in the order main runs them after reading the image into image1: plane_geometry,
// vote_lines, keep_peaks or scale_all_votes, print_report, save_hough_plane. Without the memory
// for the votes or a plane, a message and status 1.
#pragma once

#include "pgm_io.h"
#include "state.h"

namespace houghplane {

// Sets geometry for the image in image1 (x_size1 x y_size1).
void plane_geometry();
// Counts the votes of the image in image1 into hough_votes; sets white_pixels and
// strongest_vote.
void vote_lines();
// Fills hough_plane with the peaks of hough_votes; cells_kept is how many.
void keep_peaks();
// Fills hough_plane with every cell of hough_votes, scaled to 255 at most.
void scale_all_votes();
// What was done, on standard output.
void print_report();
// Writes hough_plane as "HoughPlane.pgm".
void save_hough_plane();

}  // namespace houghplane
