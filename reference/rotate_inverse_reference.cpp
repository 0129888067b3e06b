/*
 * Turns an image by finding, for each result pixel, the source pixel that lies under it, so the
 * turned area has no gaps; where that place is outside the source the result is 0. Quarter turns
 * use whole-number offsets, other angles cosine and sine. With expand the result is sized to the
 * turned image, otherwise to the source.
 */
#include <cmath>
#include <numbers>

#include "rotate_reference.h"

namespace binimg::reference {

Image rotate_inverse(ConstImageView source, double degrees, bool expand) {
  const int w = source.width();
  const int h = source.height();
  if (w == 0 || h == 0) {
    return Image();
  }
  // fmod keeps the sign of its dividend: -90 stays -90 and the addition makes it 270, which the
  // exact comparisons below then catch.
  double turns = std::fmod(degrees, 360.0);
  if (turns < 0) {
    turns += 360.0;
  }
  if (turns == 0 || turns == 90 || turns == 180 || turns == 270) {
    const int quarter = static_cast<int>(turns / 90);
    const bool swapped = quarter % 2 == 1 && expand;
    const int ow = swapped ? h : w;
    const int oh = swapped ? w : h;
    Image out(ow, oh);
    for (int y = 0; y < oh; ++y) {
      for (int x = 0; x < ow; ++x) {
        // The offsets from the centres, doubled so that they are whole numbers.
        const int dx = 2 * x - (ow - 1);
        const int dy = 2 * y - (oh - 1);
        // A 3 x 2 source turned by 90 with expand: result pixel (0, 0) has dx = -1 and dy = -2, so
        // sx2 = -2 and sy2 = 1, and it reads source (0, 1), the lower left corner.
        const int sx2 = quarter == 0 ? dx : quarter == 1 ? dy : quarter == 2 ? -dx : -dy;
        const int sy2 = quarter == 0 ? dy : quarter == 1 ? -dx : quarter == 2 ? -dy : dx;
        // Halves rounded up: (2 s + 1) / 2 floored, s = (sx2 + w - 1) / 2.
        const int sx = static_cast<int>(std::floor((sx2 + w - 1 + 1) / 2.0));
        const int sy = static_cast<int>(std::floor((sy2 + h - 1 + 1) / 2.0));
        out[y][x] = sx >= 0 && sy >= 0 && sx < w && sy < h ? source[sy][sx] : 0;
      }
    }
    return out;
  }
  const double radians = turns * std::numbers::pi / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  double ocx = (w - 1) / 2.0;
  double ocy = (h - 1) / 2.0;
  int ow = w;
  int oh = h;
  if (expand) {
    // Spans run between pixel centres, hence w - 1 here and the + 1 in the size: a 3 x 3 source at
    // 45 degrees spans 2.83 and gets 4 columns.
    ocx = ((w - 1) * std::fabs(c) + (h - 1) * std::fabs(s)) / 2;
    ocy = ((w - 1) * std::fabs(s) + (h - 1) * std::fabs(c)) / 2;
    ow = static_cast<int>(std::floor(2 * ocx + 0.5)) + 1;
    oh = static_cast<int>(std::floor(2 * ocy + 0.5)) + 1;
  }
  Image out(ow, oh);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      const double dx = x - ocx;
      const double dy = y - ocy;
      const double fx = std::floor((w - 1) / 2.0 + dx * c + dy * s + 0.5);
      const double fy = std::floor((h - 1) / 2.0 - dx * s + dy * c + 0.5);
      const bool in = fx >= 0 && fy >= 0 && fx < w && fy < h;
      out[y][x] = in ? source[static_cast<int>(fy)][static_cast<int>(fx)] : 0;
    }
  }
  return out;
}

}  // namespace binimg::reference
