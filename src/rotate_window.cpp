// rotate_inverse one window at a time, from a crop of the source.
#include "binimg/rotate_window.h"

#include <string>

#include "rotate_inverse_map.h"

namespace binimg {

namespace {

// Shared edges count as inside, so a rectangle holds itself. An empty inner one still needs its
// corner within outer.
bool holds(PixelRect outer, PixelRect inner) {
  // In 64 bits, so that sides near INT_MAX cannot overflow the test.
  return inner.x >= outer.x && inner.y >= outer.y &&
         static_cast<long long>(inner.x) + inner.width <=
             static_cast<long long>(outer.x) + outer.width &&
         static_cast<long long>(inner.y) + inner.height <=
             static_cast<long long>(outer.y) + outer.height;
}

}  // namespace

// Turning 3 x 2 by 90 degrees gives {0, 0, 2, 3} with expand and {0, 0, 3, 2} without.
PixelRect rotate_inverse_extent(int width, int height, double degrees, bool expand) {
  const detail::InverseMap map(width, height, degrees, expand);
  return {0, 0, map.out_width(), map.out_height()};
}

// Throws if the window leaves the result; the answer is empty when no source pixel lands in the
// window.
PixelRect rotate_inverse_source(int width, int height, double degrees, bool expand,
                                PixelRect window) {
  return detail::InverseMap(width, height, degrees, expand).source_of(window);
}

Image rotate_inverse_window(ConstImageView crop, int crop_x, int crop_y, int width, int height,
                            double degrees, bool expand, PixelRect window) {
  const detail::InverseMap map(width, height, degrees, expand);
  const PixelRect needed = map.source_of(window);
  const PixelRect held{crop_x, crop_y, crop.width(), crop.height()};
  if (crop_x < 0 || crop_y < 0 || !holds({0, 0, width, height}, held)) {
    throw Error("rotate_inverse_window: the crop " + detail::rect_text(held) +
                " is not inside the " + std::to_string(width) + " x " + std::to_string(height) +
                " source");
  }
  // With nothing needed, source_of returns {0, 0, 0, 0}, which a crop at (10, 10) would fail to
  // hold although fill then reads no pixel of it.
  if (!needed.empty() && !holds(held, needed)) {
    throw Error("rotate_inverse_window: the window takes the source's pixels " +
                detail::rect_text(needed) + ", which the crop " + detail::rect_text(held) +
                " does not hold");
  }
  // Tested after the refusals, so an empty window still throws on a misplaced crop.
  if (window.empty()) {
    return Image();
  }
  Image result(window.width, window.height);
  // fill does not check its reads, so it depends on the test of needed above. With crop_x 10,
  // source column 12 is read from crop column 2.
  map.fill(crop, crop_x, crop_y, window, result);
  return result;
}

}  // namespace binimg
