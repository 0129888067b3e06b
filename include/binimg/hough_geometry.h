// The theta-rho plane of the straight-line Hough transform, as the whole suite lays it out: the
// one place that computes its angles and distances.
//
// The plane is kPlaneWidth x kPlaneHeight cells. Column t is theta = (t * 180.0) / 360.0
// degrees (0 to 179.5); its angle in radians is (theta / 180.0) * kHoughPi with the 13-digit
// pi 3.141592653589, not the full-precision one. Row r is rho = 2 ((r - 360) S / 720) pixels,
// formed as ((r - 360.0) * S) / 720.0 and then doubled, with S = (H * kHoughK) + (W * kHoughK)
// for a W x H image (kHoughK is the double nearest 2/3; each product is rounded on its own before
// the sum). The line of cell (t, r) is x cos(theta) + y sin(theta) = rho, x the column and y the
// row of the image, origin top left. Theta wraps at 180 degrees, where rho changes sign: column
// 359 meets column 0 at row 720 - r.
//
// Every value is computed in exactly the order written above: which pixel a value near a whole
// number falls on hangs on the last bit, and the votes, the peaks' lines and their distances must
// agree on it.
//
// HoughGeometry(width, height) holds S (rho_limit()) and the sine and cosine of every column for
// one image size; it refuses, with binimg::Error, a width or height that is zero or negative
// ("hough geometry: image size W x H is not valid"). HoughGeometry() is the empty geometry (0 x 0)
// of no image yet.
#pragma once

#include <array>

#include "binimg/export.h"

namespace binimg {

inline constexpr int kPlaneWidth = 360;   // theta indices, half degrees
inline constexpr int kPlaneHeight = 720;  // rho indices
inline constexpr double kHoughPi = 3.141592653589;
inline constexpr double kHoughK = 0.6666666666666666;

// Theta of column t in degrees.
constexpr double hough_theta_degrees(int t) {
  return (t * 180.0) / 360.0;
}
// The angle of column t in radians, with the shortened pi.
constexpr double hough_theta_radians(int t) {
  return (hough_theta_degrees(t) / 180.0) * kHoughPi;
}
// S of a width x height image: the largest |rho| of the plane's rows (rows 0 and 720).
constexpr double hough_rho_limit(int width, int height) {
  return (static_cast<double>(height) * kHoughK) + (static_cast<double>(width) * kHoughK);
}
// Rho of row r in pixels, for an image whose S is given.
constexpr double hough_rho(int r, double S) {
  const double rho = ((r - 360.0) * S) / 720.0;
  return rho + rho;
}
// The distance between neighbouring rows, in pixels: (W + H) / 540.
constexpr double hough_rho_step(double S) {
  return (S + S) / 720.0;
}
// Whether column t's lines run closer to the rows (45 to 135 degrees, both ends included), so
// that a line is stepped along the columns, dividing by sin (0.707 or more).
constexpr bool hough_steps_along_columns(int t) {
  const double theta = hough_theta_degrees(t);
  return theta >= 45.0 && theta <= 135.0;
}

class BINIMG_API HoughGeometry {
 public:
  HoughGeometry() = default;
  HoughGeometry(int width, int height);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  double rho_limit() const noexcept { return rho_limit_; }
  double rho_step() const noexcept { return hough_rho_step(rho_limit_); }
  double sin(int t) const noexcept { return sin_[static_cast<unsigned>(t)]; }
  double cos(int t) const noexcept { return cos_[static_cast<unsigned>(t)]; }
  double rho(int r) const noexcept { return hough_rho(r, rho_limit_); }
  // 360 / S: rows per pixel of distance.
  double rows_per_pixel() const noexcept { return rows_per_pixel_; }

  // The row whose rho lies nearest to distance d (halves round up), or -1 beyond the plane's
  // rows; formed as d * (360 / S) + 360.
  int nearest_row(double d) const noexcept {
    const double row = d * rows_per_pixel_ + 360.0;
    if (!(row >= -0.5 && row < kPlaneHeight - 0.5)) {
      return -1;
    }
    return static_cast<int>(row + 0.5);
  }
  // The distance of pixel (x, y) from the origin along column t's normal: x cos + y sin, in
  // this order (the votes and the peak search must give a pixel the same row).
  double distance(int x, int y, int t) const noexcept { return x * cos(t) + y * sin(t); }
  // The row pixel (x, y) votes for in column t, or -1.
  int row_of(int x, int y, int t) const noexcept { return nearest_row(distance(x, y, t)); }

 private:
  int width_ = 0;
  int height_ = 0;
  double rho_limit_ = 0;
  double rows_per_pixel_ = 0;
  std::array<double, kPlaneWidth> sin_{};
  std::array<double, kPlaneWidth> cos_{};
};

}  // namespace binimg
