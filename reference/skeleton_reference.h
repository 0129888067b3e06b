// Plain figures of a skeleton image computed straight from its pixels, without a graph: the
// measures that binimg::skeleton_graph's nodes and branches must add up to.
#pragma once

#include <cstdint>
#include <vector>

#include "binimg/image.h"

namespace binimg::reference {

// Whether foreground pixels (x, y) and (x + dx, y + dy), one step apart, are linked: side
// neighbours always, corner neighbours when neither pixel beside both is foreground.
bool linked(ConstImageView image, int x, int y, int dx, int dy);

// Whether a foreground pixel is a junction pixel: three or more links, or a corner of a 2 x 2
// block of foreground.
bool junction_pixel(ConstImageView image, int x, int y);

// The length of the skeleton's paths: over every linked pair of pixels that are not both junction
// pixels, 1 for a side step and sqrt(2) for a corner step.
double path_length(ConstImageView image);

// The 8-connected pieces of the foreground: -1 for background, else 0, 1, ... in the raster order
// of each piece's first pixel; rows of width values, top row first.
std::vector<std::int32_t> pieces(ConstImageView image, std::int32_t* count = nullptr);

}  // namespace binimg::reference
