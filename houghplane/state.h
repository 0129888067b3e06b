// houghplane's state for one run: the name, the mode, the vote plane and the plane written.
#pragma once

#include "binimg/hough.h"

namespace houghplane {

extern char load_file_name[25];

extern bool raw_mode;  // all votes instead of the peaks

// The geometry of the image read, set by plane_geometry.
extern binimg::HoughGeometry geometry;
// Votes per cell, [rho index][theta index], 32-bit counts; set by vote_lines.
extern binimg::HoughVotes hough_votes;
// The plane as written, 360 x 720.
extern binimg::Image hough_plane;

extern int white_pixels;    // pixels of exactly 255 in the image
extern int strongest_vote;  // the largest cell of hough_votes
extern int cells_kept;      // nonzero cells of hough_plane

// A failed allocation: a message and status 1.
[[noreturn]] void out_of_memory();

}  // namespace houghplane
