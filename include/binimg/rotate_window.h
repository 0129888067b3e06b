// rotate_inverse (binimg/rotate.h) one window of the result at a time, from a crop of the source:
// for images held in pieces (tiles on disk, chunks on a cluster's workers), where no one place
// holds the whole source or the whole result.
//
// The window's pixels are those of rotate_inverse(source, degrees, expand) of the whole
// width x height source, value for value: each is computed from its own position in the whole
// result by the same rule, whichever window or crop it comes through.
//
// rotate_inverse_extent(width, height, degrees, expand): the whole result, {0, 0, W, H}, the size
// rotate_inverse gives ({0, 0, 0, 0} for an empty source).
//
// rotate_inverse_source(width, height, degrees, expand, window): the smallest rectangle of the
// source that holds every pixel the window's result pixels take, inside the source; the empty
// rectangle {0, 0, 0, 0} when they take none (all of them fall outside the source and are 0).
// Its cost follows the window's height, not its area.
//
// rotate_inverse_window(crop, crop_x, crop_y, width, height, degrees, expand, window): the
// window's pixels as an image of window.width x window.height. `crop` holds the source's pixels
// of the rectangle whose first pixel is at (crop_x, crop_y) of the whole source; it must hold
// rotate_inverse_source(...) of the window, and may hold more. An empty window gives an empty
// image. Values are copied as they are.
//
// Refusals, with binimg::Error, in this order: a negative width or height ("rotate_inverse: the
// image size W x H is not valid"); an infinite or not-a-number angle ("rotate_inverse: the angle
// is not finite"); a result too large for an image ("rotate_inverse: the turned image would be
// W x H pixels"); a window with a negative side or not inside the result ("rotate_inverse: the
// window at (X, Y) of W x H is not inside the W x H result"); and, by rotate_inverse_window only,
// a crop not inside the source ("rotate_inverse_window: the crop at (X, Y) of W x H is not inside
// the W x H source") or one that does not hold the pixels the window takes
// ("rotate_inverse_window: the window takes the source's pixels at (X, Y) of W x H, which the
// crop at (X, Y) of W x H does not hold"). std::bad_alloc when the window's memory cannot be had.
#pragma once

#include "binimg/export.h"
#include "binimg/image.h"

namespace binimg {

// Columns [x, x + width) and rows [y, y + height) of an image.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

BINIMG_API PixelRect rotate_inverse_extent(int width, int height, double degrees, bool expand);
BINIMG_API PixelRect rotate_inverse_source(int width, int height, double degrees, bool expand,
                                           PixelRect window);
BINIMG_API Image rotate_inverse_window(ConstImageView crop, int crop_x, int crop_y, int width,
                                       int height, double degrees, bool expand, PixelRect window);

}  // namespace binimg
