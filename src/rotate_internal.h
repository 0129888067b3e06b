// Pieces that the rotation and its filters share inside the library.
#pragma once

#include "binimg/image.h"

namespace binimg {

// remove_isolated_pixels and then fill_holes, in place, in one pass over the rows.
void clean_up(ImageView image);

// The forward mapping into a target of the source's size, with a finite cosine and sine: every
// target pixel is written, 0 where no source pixel arrives. map_forward takes the fastest way this
// processor and this image allow; map_forward_plain is the one-pixel-at-a-time way that serves any
// image, kept apart so that tests can hold the two against each other.
void map_forward(ConstImageView source, double cos_t, double sin_t, ImageView target);
void map_forward_plain(ConstImageView source, double cos_t, double sin_t, ImageView target);

// Refusals shared by the functions that write into a caller's target.
void require_same_size(const char* what, ConstImageView source, ConstImageView target);
void require_apart(const char* what, ConstImageView source, ConstImageView target);

}  // namespace binimg
