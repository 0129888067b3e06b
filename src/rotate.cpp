// The forward mapping about the centre, followed by the two clean-up filters.
#include "binimg/rotate.h"

#include <cmath>
#include <cstring>

#include "rotate_internal.h"

namespace binimg {

namespace {

// Shortened on purpose: at 90 degrees it leaves a cosine of about 4e-13 rather than 6e-17, and
// such small remainders decide which pixel a value near a whole number truncates to.
constexpr double kPi = 3.141592653589;

void clear(ImageView image) {
  for (int y = 0; y < image.height(); ++y) {
    std::memset(image.row(y), 0, static_cast<std::size_t>(image.width()));
  }
}

// Sends every interior 0 and 255 of source to its turned position in target (already 0).
void map_forward(ConstImageView source, double cos_t, double sin_t, ImageView target) {
  const int width = source.width();
  const int height = source.height();
  const int cx = width / 2;
  const int cy = height / 2;
  for (int r = 1; r < height - 1; ++r) {
    const std::uint8_t* const row = source.row(r);
    for (int c = 1; c < width - 1; ++c) {
      const std::uint8_t v = row[c];
      if (v != kBackground && v != kForeground) {
        continue;
      }
      const auto dx = static_cast<double>(c - cx);
      const auto dy = static_cast<double>(r - cy);
      const double tx = cx + std::trunc(dx * cos_t - dy * sin_t);
      const double ty = cy + std::trunc(dy * cos_t + dx * sin_t);
      // Tested as doubles: a not-a-number position fails here and converts nothing.
      if (tx >= 0.0 && tx < width && ty >= 0.0 && ty < height) {
        target.at(static_cast<int>(tx), static_cast<int>(ty)) = v;
      }
    }
  }
}

}  // namespace

void rotate_into(ConstImageView source, double degrees, ImageView target,
                 RotateObserver* observer) {
  require_same_size("rotate", source, target);
  require_apart("rotate", source, target);
  // Divide first, multiply second: the order changes the last bit of rad.
  const double rad = (degrees / 180.0) * kPi;
  const double cos_t = std::cos(rad);
  const double sin_t = std::sin(rad);
  if (observer != nullptr) {
    observer->on_angle(cos_t, sin_t);
  }
  clear(target);
  map_forward(source, cos_t, sin_t, target);
  remove_isolated_pixels(target);
  fill_holes(target);
}

Image rotate(ConstImageView source, double degrees, RotateObserver* observer) {
  if (source.empty()) {
    // Nothing to map, but the observer still hears the angle.
    rotate_into(source, degrees,
                ImageView(nullptr, source.width(), source.height(), source.width()), observer);
    return Image();
  }
  Image result(source.width(), source.height());
  rotate_into(source, degrees, result, observer);
  return result;
}

}  // namespace binimg
