// Rotation of image1 about its centre into image2, by forward mapping, with a clean-up filter
// that removes isolated white pixels and fills black pixels with four or more white neighbours.
#pragma once

#include "pgm_io.h"

// The input image's name; a typed name keeps 255 characters, an argument 25.
extern char load_file_name[256];
// The angle in degrees as given or typed; its first 25 characters are kept.
extern char angle_text[26];

// Rotation angle in degrees, positive turning clockwise as displayed (rows grow downward).
extern double THITA;
// Magnification of the rotated offsets.
inline constexpr double Extend_size = 1.0;

// Working raster: the interior copy the mapping reads, then the result of the hole filling.
// 8192 row pointers into one zeroed block whose untouched pages cost nothing.
extern unsigned char* image3[kRasterSide];

// An output pixel the mapping has not written yet.
inline constexpr unsigned char kUnwritten = 200;

// Allocates image3 (all zero); without the memory, a message and status 1. image1 and image2
// are static and already zero, so they are left untouched.
void intial();

// Rotates image1 (x_size1 by y_size1) by THITA into image2 at the same size and cleans it up,
// printing the filter heading and the cosine and sine of the angle.
void normal();

// The two filters over the image area of image2 (x_size2 by y_size2); neighbours outside the
// image area count as 0. normal runs them last; alone they serve the tests.
// A 255 whose eight neighbours are all 0 becomes 0, in place.
void remove_isolated_pixels();
// A 0 with more than three 255 neighbours becomes 255; the counts read image2 as it was before,
// through image3, which ends as a copy of the result.
void fill_holes();
