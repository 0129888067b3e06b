// Small images from fuzz input, for the targets that drive a program's steps on image1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_bytes.h"
#include "pgm_io.h"

// Mostly 0 and 255, now and then 128 (the thinning's mark) or another grey.
inline unsigned char pixel_from(std::uint8_t b) {
  return b < 112 ? 0 : b < 240 ? 255 : b < 248 ? 128 : b;
}

// Sizes image1 (1..max_side each way) from two bytes and fills it.
inline void read_small_image(FuzzBytes& bytes, int max_side) {
  const int width = 1 + bytes.next() % max_side;
  size_image1(width, 1 + bytes.next() % max_side);
  for (int r = 0; r < y_size1; ++r) {
    for (int c = 0; c < x_size1; ++c) {
      image1[r][c] = pixel_from(bytes.next());
    }
  }
}

// image1 and image2 are as large as the image, so a step that reached past it would be caught by
// AddressSanitizer; the checks below are for the other rasters, of fixed size.

// True when every cell of rows 0..rows-1, columns 0..columns-1 outside the top-left
// height x width corner holds 0; row(r) gives a raster's row r.
template <typename Row>
bool zero_outside(Row row, int rows, int columns, int width, int height) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if ((r >= height || c >= width) && row(r)[c] != 0) {
        return false;
      }
    }
  }
  return true;
}

// Sets rows 0..rows-1, columns 0..columns-1 of a raster back to 0 for the next input.
template <typename Row>
void clear_corner(Row row, int rows, int columns) {
  for (int r = 0; r < rows; ++r) {
    std::memset(row(r), 0, sizeof row(r)[0] * static_cast<std::size_t>(columns));
  }
}

// Sends standard output of the steps under test nowhere.
inline void silence_stdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::abort();
  }
}
