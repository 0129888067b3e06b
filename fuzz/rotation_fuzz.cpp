// rotator's normal() on small images at any angle (the fuzz input's bits as a double, so
// infinities, not-a-numbers and huge values too): nothing written outside the image area of
// image2 and image3, the output at the input's size, and only 0 and 255 left in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rotation.h"
#include "small_image.h"

namespace {

constexpr int kMaxSide = 24;
constexpr int kChecked = kMaxSide + 2;

const auto image2_row = [](int r) { return image2[r]; };
const auto image3_row = [](int r) { return image3[r]; };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silence_stdout();
  intial();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  THITA = bytes.value<double>();
  read_small_image(bytes, kMaxSide);
  normal();
  if (x_size2 != x_size1 || y_size2 != y_size1 || image2.width() != x_size2 ||
      image2.height() != y_size2 ||
      !zero_outside(image3_row, kChecked, kChecked, x_size2, y_size2)) {
    std::abort();
  }
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      if (image2[r][c] != 0 && image2[r][c] != 255) {
        std::abort();
      }
    }
  }
  // Every raster zero again, as at the start of a run.
  clear_corner([](int r) { return image1[r]; }, y_size1, x_size1);
  clear_corner(image2_row, y_size2, x_size2);
  clear_corner(image3_row, kChecked, kChecked);
  return 0;
}
