/*
 * Measures a skeleton straight from its pixels. The link rule is the base: junctions are found by
 * counting links, and the path length adds up the steps between linked pixels. The split into
 * pieces uses plain contact of eight neighbours instead. Places outside the image count as
 * background, so neighbours are asked for without a bounds test.
 */
#include "skeleton_reference.h"

#include <cmath>

namespace binimg::reference {

namespace {

bool on(ConstImageView image, int x, int y) {
  return image.contains(x, y) && image.at(x, y) == kForeground;
}

}  // namespace

bool linked(ConstImageView image, int x, int y, int dx, int dy) {
  if (!on(image, x, y) || !on(image, x + dx, y + dy)) {
    return false;
  }
  // In an L of (0, 0), (1, 0) and (1, 1) the diagonal is no link, because (1, 0) already joins its
  // ends; the length is 2, without a further sqrt(2).
  return dx == 0 || dy == 0 || (!on(image, x + dx, y) && !on(image, x, y + dy));
}

bool junction_pixel(ConstImageView image, int x, int y) {
  int links = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      links += (dx != 0 || dy != 0) && linked(image, x, y, dx, dy) ? 1 : 0;
    }
  }
  // Pixels of a lone 2 x 2 block have just two links each, since the sides rule out the diagonal,
  // so the count alone would miss them.
  for (int dy = -1; dy <= 1; dy += 2) {
    for (int dx = -1; dx <= 1; dx += 2) {
      if (on(image, x + dx, y) && on(image, x, y + dy) && on(image, x + dx, y + dy)) {
        return on(image, x, y);
      }
    }
  }
  return links >= 3;
}

double path_length(ConstImageView image) {
  double total = 0.0;
  // Each pair once: towards the right and the rows below.
  const int steps[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      for (const auto& step : steps) {
        const int dx = step[0];
        const int dy = step[1];
        if (linked(image, x, y, dx, dy) &&
            !(junction_pixel(image, x, y) && junction_pixel(image, x + dx, y + dy))) {
          total += dx != 0 && dy != 0 ? std::sqrt(2.0) : 1.0;
        }
      }
    }
  }
  return total;
}

std::vector<std::int32_t> pieces(ConstImageView image, std::int32_t* count) {
  const int width = image.width();
  std::vector<std::int32_t> label(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(image.height()), -1);
  std::int32_t next = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < width; ++x) {
      if (!on(image, x, y) || label[static_cast<std::size_t>(y) * width + x] >= 0) {
        continue;
      }
      stack.assign(1, {x, y});
      // The label also serves as the visited mark. It is set on pushing, not on popping, so a
      // pixel enters the stack once, and the centre of the 3 x 3 scan needs no exception.
      label[static_cast<std::size_t>(y) * width + x] = next;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = px + dx;
            const int qy = py + dy;
            if (on(image, qx, qy) && label[static_cast<std::size_t>(qy) * width + qx] < 0) {
              label[static_cast<std::size_t>(qy) * width + qx] = next;
              stack.emplace_back(qx, qy);
            }
          }
        }
      }
      ++next;
    }
  }
  if (count != nullptr) {
    *count = next;
  }
  return label;
}

}  // namespace binimg::reference
