/*
 * Turns an image by sending each interior pixel of value 0 or 255 to its rotated place, then
 * cleans up the result. The order of the steps matters: the marks of unreached pixels must be gone
 * before the filters run, because a mark is non-zero and would pass for a neighbour, and holes are
 * filled from the image already rid of specks.
 */
#include "rotate_reference.h"

#include <cmath>

namespace binimg::reference {

namespace {

constexpr double kPi = 3.141592653589;
constexpr std::uint8_t kUnwritten = 200;

// The neighbours of (x, y) inside the image that pass `test`.
template <typename Test>
int count_neighbours(const Image& image, int x, int y, Test test) {
  int count = 0;
  for (int ny = y - 1; ny <= y + 1; ++ny) {
    for (int nx = x - 1; nx <= x + 1; ++nx) {
      const bool inside = nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height();
      if (inside && !(nx == x && ny == y)) {
        count += test(image[ny][nx]);
      }
    }
  }
  return count;
}

}  // namespace

Image rotate(ConstImageView source, double degrees) {
  if (source.empty()) {
    return Image();
  }
  const int width = source.width();
  const int height = source.height();
  const int cx = width / 2;
  const int cy = height / 2;

  Image out(width, height);
  Image work(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out[y][x] = kUnwritten;
    }
  }
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      work[y][x] = source[y][x];
    }
  }

  const double rad = (degrees / 180.0) * kPi;
  const double cos_t = std::cos(rad);
  const double sin_t = std::sin(rad);
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      const std::uint8_t v = work[y][x];
      // Other values are not carried over, so a 200 in the result can only mean that nothing was
      // written there.
      if (v != 0 && v != 255) {
        continue;
      }
      const auto dx = static_cast<double>(x - cx);
      const auto dy = static_cast<double>(y - cy);
      // Truncation goes towards zero, so offsets of -0.7 and 0.7 both land on the centre. Several
      // pixels can share a target; the last one in raster order stays.
      const double tx = cx + std::trunc((dx * cos_t - dy * sin_t) * 1.0);
      const double ty = cy + std::trunc((dy * cos_t + dx * sin_t) * 1.0);
      if (tx >= 0.0 && tx < width && ty >= 0.0 && ty < height) {
        out[static_cast<int>(ty)][static_cast<int>(tx)] = v;
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (out[y][x] == kUnwritten) {
        out[y][x] = 0;
      }
    }
  }

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Working in place gives the same result as working from a copy: a cleared pixel had no
      // non-zero neighbour, so no other pixel's test counted it.
      if (out[y][x] == 255 &&
          count_neighbours(out, x, y, [](std::uint8_t v) { return v != 0 ? 1 : 0; }) == 0) {
        out[y][x] = 0;
      }
    }
  }

  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      work[y][x] = out[y][x];
    }
  }
  // Counts come from out and results go to work, so a filled pixel does not help to fill the next
  // one.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (out[y][x] == 0 &&
          count_neighbours(out, x, y, [](std::uint8_t v) { return v == 255 ? 1 : 0; }) > 3) {
        work[y][x] = 255;
      }
    }
  }
  return work;
}

}  // namespace binimg::reference
