/*
 * Holds the two shared rasters, their size variables, and the selected console and name buffers.
 * size_image1 and size_image2 resize the raster first and set the variables after, so the
 * variables change only once the memory is there; a failed allocation prints its message and ends
 * the process with status 1.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pgm_io.h"
#include "pgm_settings.h"

Raster image1;
Raster image2;
int x_size1, y_size1;
int x_size2, y_size2;

const PgmConsole* pgm_console = &kPlainPgmConsole;
const char* pgm_load_name = "";
const char* pgm_save_name = "";

void select_pgm_console(const PgmConsole& console, const char* load_name, const char* save_name) {
  // Only pointers are stored, so the buffers may be filled after this call but must outlive every
  // load and save.
  pgm_console = &console;
  pgm_load_name = load_name;
  pgm_save_name = save_name;
}

void Raster::resize(int width, int height) {
  if (width == pixels_.width() && height == pixels_.height()) {
    return;
  }
  if (width <= 0 || height <= 0) {
    pixels_ = binimg::Image();
    return;
  }
  // Built beside the old image, so a throw here leaves pixels_ as it was.
  binimg::Image resized(width, height);
  // The shared corner is kept, as it was when the rasters were of one fixed size.
  const int rows = std::min(height, pixels_.height());
  // Going from 4 x 3 to 6 x 2 copies 4 bytes in each of 2 rows; the 2 new columns on the right
  // stay 0.
  const auto row_bytes = static_cast<std::size_t>(std::min(width, pixels_.width()));
  for (int r = 0; r < rows; ++r) {
    std::memcpy(resized.row(r), pixels_.row(r), row_bytes);
  }
  pixels_ = std::move(resized);
}

namespace {

void size_raster(Raster& raster, int width, int height) {
  try {
    raster.resize(width, height);
  } catch (const std::bad_alloc&) {
    std::printf("not enough memory for a %d x %d image\n", width, height);
    std::exit(1);
  } catch (const binimg::Error&) {  // a byte count beyond the address space
    std::printf("not enough memory for a %d x %d image\n", width, height);
    std::exit(1);
  }
}

}  // namespace

void size_image1(int width, int height) {
  size_raster(image1, width, height);
  x_size1 = width;
  y_size1 = height;
}

void size_image2(int width, int height) {
  size_raster(image2, width, height);
  x_size2 = width;
  y_size2 = height;
}

binimg::Image image_or_exit(int width, int height, const char* message) {
  if (width <= 0 || height <= 0) {
    return binimg::Image();
  }
  try {
    return binimg::Image(width, height);
  } catch (const std::bad_alloc&) {
    std::puts(message);
    std::exit(1);
  }
}

binimg::ImageView image1_view() {
  return image1.view();
}

binimg::ImageView image2_view() {
  return image2.view();
}
