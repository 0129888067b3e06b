// The inverse mapping's rule, pixel by pixel, shared by rotate_inverse (the whole result, in
// bands of rows) and rotate_inverse_window (one window of it, from a crop of the source).
#pragma once

#include <string>

#include "binimg/image.h"
#include "binimg/rotate_window.h"

namespace binimg::detail {

// "at (X, Y) of W x H", as the refusals name a rectangle.
std::string rect_text(PixelRect r);

// Where each result pixel of a width x height source turned by `degrees` comes from. Every pixel
// is computed from its own position in the whole result, never by steps from a neighbour, so any
// band, tile or window of the result holds the values the whole result holds.
class InverseMap {
 public:
  // Refuses, with Error, a negative size, an angle that is not finite and a result too large for
  // an image (the messages of binimg/rotate_window.h).
  InverseMap(int width, int height, double degrees, bool expand);

  int out_width() const noexcept { return out_width_; }
  int out_height() const noexcept { return out_height_; }
  // Refuses, with Error, a window that is not inside the result.
  void require_inside(PixelRect window) const;
  // The smallest rectangle of the source holding every pixel that the window's pixels take.
  PixelRect source_of(PixelRect window) const;
  // Writes the window's pixels into `out` (window.width x window.height), every one of them,
  // taking source pixel (sx, sy) from crop[sy - crop_y][sx - crop_x]: the crop must hold
  // source_of(window).
  void fill(ConstImageView crop, int crop_x, int crop_y, PixelRect window, ImageView out) const;

 private:
  // Where a result row comes from: the source position of its pixel at the centre's column,
  // and the run [first, last) of its columns that come from inside the source.
  struct Row {
    double x, y;
    int first, last;
  };
  Row row(int y) const;
  double source_x(const Row& r, int x) const { return r.x + (x - ocx_) * cosine_; }
  double source_y(const Row& r, int x) const { return r.y - (x - ocx_) * sine_; }

  int width_ = 0;
  int height_ = 0;
  double cosine_ = 1.0;
  double sine_ = 0.0;
  double cx_ = 0.0;
  double cy_ = 0.0;
  // Where the source's centre lands in the result.
  double ocx_ = 0.0;
  double ocy_ = 0.0;
  int out_width_ = 0;
  int out_height_ = 0;
};

}  // namespace binimg::detail
