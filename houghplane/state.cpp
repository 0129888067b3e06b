/*
 * Defines the globals through which the steps of a run share their results.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>

namespace houghplane {

char load_file_name[25];
bool raw_mode;
binimg::HoughGeometry geometry;
binimg::HoughVotes hough_votes;
binimg::Image hough_plane;
int white_pixels;
int strongest_vote;
int cells_kept;

void out_of_memory() {
  std::puts("not enough memory for the vote plane");
  // Ends the run here, so no caller goes on with an unmade plane.
  std::exit(1);
}

}  // namespace houghplane
