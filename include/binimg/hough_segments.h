// Where the kept lines' strokes begin and end: the line segments of a binary image, from the lines
// that hough_peak_plane keeps (hough.h).
//
// hough_segments(image, lines, options):
//   - for each line, the foreground pixels (exactly 255) within its stroke's reach of it (half the
//     stroke's width plus half a pixel, at least 1.5 and at most 2.5 pixels), pixels that other
//     lines explain included, so that a crossing stroke leaves no gap;
//   - ordered along the line, they are split wherever the distance between two neighbours along
//     it, less one pixel, is more than options.max_gap: so dashes, and a stroke crossed or
//     touched by another, stay one segment while two strokes further apart are two;
//   - each piece is cut to the stretches where the line's own pixels are dense along it: each
//     pixel of length holding one of them weighs 1, an empty one 0.09 per pixel of the band's
//     width (0.27 for a thin stroke, 0.45 for a thick one), one holding only pixels within the
//     reach of another kept line 0, and the runs of the largest sum are taken, best first. So
//     noise past a stroke's end does not lengthen it, a long run of noise parts two strokes, and
//     a stroke met past a gap does not draw the end on to it. Each stretch then reaches on
//     through other lines' pixels that touch it (2 pixels apart along the line at most), so that
//     a stroke ending on another (a T) ends in it;
//   - a stretch is dropped when it is shorter than options.min_length, when its pixels drift
//     across the line by more than tan 4 degrees as they go (another stroke crossing the band at
//     a slant), or when no 6 pixels of it are solid (pixels 2 pixels apart at most);
//   - each segment lies on its line: (x0, y0) and (x1, y1) are where the first and the last pixel
//     fall on it (x0 <= x1; y0 <= y1 for a line steeper than 45 degrees); length is their
//     distance; pixels the count of its pixels; width its pixels per pixel of length covered
//     (each step between neighbours along the line covering at most one: a dashed line's gaps
//     do not thin it);
//   - the segments come line by line in the order of `lines`, each line's from its first end;
//     `line` is the index in `lines` of the segment's line;
//   - refuses, with binimg::Error, a max_gap or min_length that is negative or not a number
//     ("hough_segments: max_gap must be a number of 0 or more"); std::bad_alloc when memory
//     cannot be had. The image is not changed. `lines` are those of this image; others give
//     segments of whatever pixels lie along them.
//
// line_ends(line, width, height): where the line enters and leaves a width x height image, its
// pixel centres' rectangle [0, width - 1] x [0, height - 1], ordered as a segment's ends;
// visible false when it misses the rectangle (or the size is not positive).
//
// draw_segment(x0, y0, x1, y1, target): sets to 255 the pixels of the segment, one a column
// where it runs closer to the rows, one a row otherwise, each at the nearest pixel (halves
// rounded away from zero); pixels outside the target are skipped, and a segment with an end that
// is not a finite number draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binimg/export.h"
#include "binimg/hough.h"
#include "binimg/image.h"

namespace binimg {

struct SegmentOptions {
  // The longest run without a pixel that a segment bridges, in pixels: a dashed line's gaps, or
  // a crossing stroke's width where its pixels are not counted.
  double max_gap = 12.0;
  // The shortest segment kept, in pixels.
  double min_length = 20.0;
};

struct HoughSegment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double length = 0;
  double width = 0;
  std::uint64_t pixels = 0;
  std::size_t line = 0;
};

BINIMG_API std::vector<HoughSegment> hough_segments(ConstImageView image,
                                                    const std::vector<HoughLine>& lines,
                                                    const SegmentOptions& options = {});

struct LineEnds {
  bool visible = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

BINIMG_API LineEnds line_ends(const HoughLine& line, int width, int height);

BINIMG_API void draw_segment(double x0, double y0, double x1, double y1, ImageView target);

}  // namespace binimg
