// rotator's normal() on small images at any angle (the fuzz input's bits as a double, so
// infinities, not-a-numbers and huge values too): the output at the input's size and exactly the
// plain reference's pixels. image1 and image2 have the image's size, so a write outside them is
// AddressSanitizer's to catch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rotate_reference.h"
#include "rotation.h"
#include "small_image.h"

namespace {

using namespace rotator;

constexpr int kMaxSide = 24;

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
  if (x_size2 != x_size1 || y_size2 != y_size1) {
    std::abort();
  }
  const binimg::Image expected = binimg::reference::rotate(image1_view(), THITA);
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      if (image2[r][c] != expected[r][c]) {
        std::abort();
      }
    }
  }
  return 0;
}
