#include "thinning.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "binimg/compat/thin.h"

namespace skeletonize {

namespace {

// "２値画像の細線化処理を行います．" in Shift-JIS.
constexpr char kOpeningLine[] =
    "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
    "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44";

struct Console : binimg::compat::ThinObserver {
  // Passes are at most the pixels plus one, and the reader takes at most 8192 x 8192 pixels.
  void on_pass(std::int64_t pass) override { std::printf("path : %d\n", static_cast<int>(pass)); }
};

}  // namespace

int func_nc8(const int b[9]) {
  int ring[9];
  std::memcpy(ring, b, sizeof ring);
  return binimg::connection_number(ring);
}

namespace {

void thin_image2() {
  Console console;
  try {
    binimg::compat::thin_in_place(image2_view(), binimg::Connectivity::four, &console);
  } catch (const std::bad_alloc&) {
    std::puts("not enough memory");
    std::exit(1);
  }
}

}  // namespace

void thinning() {
  std::puts(kOpeningLine);
  size_image2(x_size1, y_size1);
  const binimg::ImageView target = image2_view();
  const binimg::ImageView source = image1_view();
  const auto row_bytes = static_cast<std::size_t>(x_size1);
  for (int row = 0; row < y_size1; ++row) {
    std::memcpy(target.row(row), source.row(row), row_bytes);
  }
  thin_image2();
}

void thinning_in_place() {
  std::puts(kOpeningLine);
  // image2 takes over the raster read, already at the size it gets, and image1 is left empty.
  std::swap(image1, image2);
  size_image2(x_size1, y_size1);
  size_image1(0, 0);
  thin_image2();
}

}  // namespace skeletonize
