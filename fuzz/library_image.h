// Small images from fuzz input for the targets that call the library directly.
#pragma once

#include <cstdint>

#include "binimg/image.h"
#include "fuzz_bytes.h"

// Mostly 0 and 255, now and then 128 (the thinning's mark) or another grey.
inline std::uint8_t library_pixel(std::uint8_t b) {
  return b < 112 ? 0 : b < 240 ? 255 : b < 248 ? 128 : b;
}

// An image of 1..max_side pixels each way, its size from two bytes and its pixels from the rest.
inline binimg::Image library_image(FuzzBytes& bytes, int max_side) {
  const int width = 1 + bytes.next() % max_side;
  const int height = 1 + bytes.next() % max_side;
  binimg::Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = library_pixel(bytes.next());
    }
  }
  return image;
}
