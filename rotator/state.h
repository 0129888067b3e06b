// rotator's state for one run: the names, the angle and the working raster of the hole filling.
#pragma once

#include "binimg/image.h"

namespace rotator {

// The input image's name; a typed name keeps 255 characters, an argument 25.
extern char load_file_name[256];
// The angle in degrees as given or typed; its first 25 characters are kept.
extern char angle_text[26];

// Rotation angle in degrees, positive turning clockwise as displayed (rows grow downward).
extern double THITA;
// Magnification of the rotated offsets, printed as M. At 1.0 the product leaves every offset as
// it is, so the library's mapping, which does not magnify, gives the same pixels.
inline constexpr double Extend_size = 1.0;
static_assert(Extend_size == 1.0, "the mapping of binimg::rotate does not magnify");

// Working raster of fill_holes: the counts read image2 while the filled pixels go here; allocated
// at the image's size by size_image3. normal() leaves it empty: the library's clean-up keeps its
// working rows itself.
extern binimg::Image image3;

// Makes image3 width x height (all zero); without the memory, a message and status 1.
void size_image3(int width, int height);

}  // namespace rotator
