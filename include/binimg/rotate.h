// Rotation of a binary image about its centre: by inverse mapping (rotate_inverse, what a picture
// wants), and by forward mapping, the suite's first turn, with the two clean-up filters that mend
// what it leaves (specks and holes).
//
// rotate_inverse(source, degrees, expand): every pixel of the result takes the value of its
// source pixel, nearest neighbour, as scikit-image's rotate(order=0) and OpenCV's warpAffine with
// INTER_NEAREST do, so nothing is lost to holes or specks and a line one pixel wide stays whole:
//   - with rows growing downward, a positive angle turns the picture clockwise as displayed (the
//     sense of rotate below; scikit-image's and OpenCV's positive angles turn the other way);
//   - the centre is the image's own, (cx, cy) = ((width - 1) / 2, (height - 1) / 2) in pixel
//     centres, so 180 degrees flips the image both ways and 90 degrees of a square turns it
//     exactly. A result pixel at offset (dx, dy) from where the centre lands takes the pixel
//     nearest to (cx + dx cos + dy sin, cy - dx sin + dy cos), halves rounded up; one that falls
//     outside the source is 0. Angles are taken modulo 360, and multiples of 90 degrees use exact
//     cosines and sines, so quarter turns are exact;
//   - without expand the result has the source's size and centre (corners turned out of it are
//     cut off); with expand it holds the whole turned image, as scikit-image's resize=True: the
//     turned pixel centres span X = (w - 1)|cos| + (h - 1)|sin| across and Y = (w - 1)|sin| +
//     (h - 1)|cos| down, the result is round(X) + 1 by round(Y) + 1 and the source's centre lands
//     at (X / 2, Y / 2), the turned image's top-left corner on its first pixel;
//   - values are copied as they are (a label or grey value survives); an empty source gives an
//     empty image.
// Refusals, with binimg::Error: an infinite or not-a-number angle ("rotate_inverse: the angle is
// not finite"); a result too large for an image ("rotate_inverse: the turned image would be W x H
// pixels"). std::bad_alloc when the result's memory cannot be had; nothing else is allocated.
//
// rotate(source, degrees) and rotate_into(source, target, degrees), the forward turn:
//   - the centre is (width / 2, height / 2) in integer division; the angle in radians is
//     (degrees / 180.0) * 3.141592653589 (a shortened pi: at 90 degrees the cosine is about 4e-13,
//     and such remainders decide where a value near a whole number truncates);
//   - every source pixel off the outermost rows and columns whose value is 0 or 255 is sent to
//     column cx + trunc(dx cos - dy sin) and row cy + trunc(dy cos + dx sin), dx and dy its offset
//     from the centre, in double precision; a target outside the image drops the pixel. Sources
//     are taken row by row, left to right, and where several reach one target the last decides.
//     Other source values write nothing. With rows growing downward, a positive angle turns the
//     picture clockwise as displayed;
//   - targets that no pixel reaches are 0; then remove_isolated_pixels_in_place and
//     fill_holes_in_place run;
//   - an infinite or not-a-number angle drops every pixel: the result is all 0;
//   - the result has the source's size; an image less than 3 pixels wide or high comes out all 0,
//     and an empty source gives an empty image.
// rotate_into writes into a caller-owned target of the source's size. It refuses, with
// binimg::Error, a target of another size ("rotate: target is W x H, source W x H") and a target
// whose pixels overlap the source's ("rotate: target overlaps the source"), before writing
// anything. Besides the target it needs a bit for every eight source pixels (a 64th of the
// image), a few dozen rows' worth of the width and 64 KiB a thread; std::bad_alloc when that
// cannot be had.
//
// The filters work in place on any image, neighbours outside the image counting as 0:
//   - remove_isolated_pixels_in_place: a 255 whose eight neighbours are all 0 becomes 0;
//   - fill_holes_in_place: a 0 with more than three 255 neighbours becomes 255, the counts taken on
//   the
//     image as it was before the call (a pixel filled does not count for its neighbours);
//     fill_holes_into(source, target) leaves the image as it is and writes the result into a
//     target of its size (refusals as rotate_into's, with "fill_holes" in the message).
//
// With Threads (binimg/threads.h), rotate and rotate_into map and clean up in bands of rows on
// that many threads; the result is the same image for every count. One thread is the default.
#pragma once

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg {

BINIMG_API Image rotate_inverse(ConstImageView source, double degrees, bool expand = false);
// The same on that many threads (binimg/threads.h), a band of 64 rows at a time; the same image.
BINIMG_API Image rotate_inverse(ConstImageView source, double degrees, bool expand,
                                Threads threads);

BINIMG_API Image rotate(ConstImageView source, double degrees);
BINIMG_API void rotate_into(ConstImageView source, ImageView target, double degrees);
BINIMG_API Image rotate(ConstImageView source, double degrees, Threads threads);
BINIMG_API void rotate_into(ConstImageView source, ImageView target, double degrees,
                            Threads threads);

BINIMG_API void remove_isolated_pixels_in_place(ImageView image);
BINIMG_API void fill_holes_in_place(ImageView image);
BINIMG_API void fill_holes_into(ConstImageView source, ImageView target);

}  // namespace binimg
