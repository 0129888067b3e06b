/*
 * Runs the rotation and its clean-up filters on the program's shared rasters, handing the library
 * views of them and printing the console lines. A raster is sized before its view is taken.
 */
#include "rotation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "binimg/compat/rotate.h"

namespace rotator {

namespace {

struct Console : binimg::compat::RotateObserver {
  void on_angle(double cosine, double sine) override {
    std::printf(" _CosThita = %lf _SinThita = %lf \n", cosine, sine);
  }
};

}  // namespace

void intial() {}

void normal() {
  size_image2(x_size1, y_size1);
  std::printf("\n Filtering :\n");
  Console console;
  // Covers only what the library call allocates; the sizing of image2 comes before it.
  try {
    binimg::compat::rotate_into(image1_view(), image2_view(), THITA, &console);
  } catch (const std::bad_alloc&) {
    std::puts("not enough memory for image3");
    std::exit(1);
  }
}

void remove_isolated_pixels() {
  binimg::remove_isolated_pixels_in_place(image2_view());
}

void fill_holes() {
  size_image3(x_size2, y_size2);
  // An empty raster has no rows to filter or copy back.
  if (image3.empty()) {
    return;
  }
  const binimg::ImageView image = image2_view();
  binimg::fill_holes_into(image, image3.view());
  for (int r = 0; r < y_size2; ++r) {
    std::memcpy(image.row(r), image3[r], static_cast<std::size_t>(x_size2));
  }
}

}  // namespace rotator
