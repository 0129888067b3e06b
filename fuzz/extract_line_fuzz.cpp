// linedraw's extract_line for any cell (in the plane or far outside it) over small originals:
// nothing drawn outside the original's area of image2 and image3, only 255 drawn, and at most
// one pixel per column or one per row (the axis the line is stepped along). Both rasters have the
// original's size, so a write outside them is the sanitizer's to catch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "binimg/hough_geometry.h"
#include "inverse_hough.h"
#include "small_image.h"

using namespace linedraw;

namespace {

constexpr int kMaxSide = 64;

const auto image2_row = [](int r) { return image2[r]; };
const auto image3_row = [](int r) { return image3[r]; };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const int width = 1 + bytes.next() % kMaxSide;
  const int height = 1 + bytes.next() % kMaxSide;
  size_image2(width, height);
  size_image3(width, height);
  int t = bytes.value<int>();
  int r = bytes.value<int>();
  if (bytes.next() % 4 != 0) {  // mostly the cells the drawing pass calls it for
    t = static_cast<int>(static_cast<unsigned>(t) % binimg::kPlaneWidth);
    r = static_cast<int>(static_cast<unsigned>(r) % binimg::kPlaneHeight);
  }
  extract_line(t, r);

  int per_column[kMaxSide] = {};
  int per_row[kMaxSide] = {};
  bool one_per_column = true;
  bool one_per_row = true;
  for (int y = 0; y < y_size2; ++y) {
    for (int x = 0; x < x_size2; ++x) {
      if (image2[y][x] != image3[y][x] || (image2[y][x] != 0 && image2[y][x] != 255)) {
        std::abort();
      }
      if (image2[y][x] == 255) {
        one_per_column = one_per_column && ++per_column[x] == 1;
        one_per_row = one_per_row && ++per_row[y] == 1;
      }
    }
  }
  if (!one_per_column && !one_per_row) {
    std::abort();
  }
  clear_corner(image2_row, y_size2, x_size2);
  clear_corner(image3_row, y_size2, x_size2);
  return 0;
}
