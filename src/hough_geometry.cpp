#include "binimg/hough_geometry.h"

#include <cmath>
#include <string>

#include "binimg/image.h"

namespace binimg {

HoughGeometry::HoughGeometry(int width, int height)
    : width_(width),
      height_(height),
      rho_limit_(hough_rho_limit(width, height)),
      rows_per_pixel_(0) {
  if (width <= 0 || height <= 0) {
    throw Error("hough geometry: image size " + std::to_string(width) + " x " +
                std::to_string(height) + " is not valid");
  }
  rows_per_pixel_ = 360.0 / rho_limit_;
  for (int t = 0; t < kPlaneWidth; ++t) {
    // Both of the same angle, formed as the line drawing forms it, so that the votes and the
    // drawn lines agree on the last bit.
    const double a = hough_theta_radians(t);
    sin_[static_cast<unsigned>(t)] = std::sin(a);
    cos_[static_cast<unsigned>(t)] = std::cos(a);
  }
}

}  // namespace binimg
