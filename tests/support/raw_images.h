// Images to and from their raw pixel bytes (rows back to back, no header), for tests that compare
// the library's images with what a program writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "binimg/image.h"

namespace test_raw {

// A width x height image of `bytes`, which hold at least width * height values.
inline binimg::Image image_of(int width, int height, const std::string& bytes) {
  binimg::Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(y * width + x)]);
    }
  }
  return image;
}

inline std::string bytes_of(binimg::ConstImageView image) {
  std::string bytes;
  for (int y = 0; y < image.height(); ++y) {
    bytes.append(reinterpret_cast<const char*>(image.row(y)),
                 static_cast<std::size_t>(image.width()));
  }
  return bytes;
}

}  // namespace test_raw
