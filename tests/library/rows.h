// Small test images written as rows of characters: '1' is 255, '0' is 0, 'm' the thinning mark
// 128 and 'g' a grey 100; any other value reads back as '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binimg/image.h"

namespace test_rows {

using Rows = std::vector<std::string>;

inline binimg::Image from_rows(const Rows& rows) {
  binimg::Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const char ch = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      image[y][x] = ch == '1' ? 255 : ch == 'm' ? 128 : ch == 'g' ? 100 : 0;
    }
  }
  return image;
}

inline Rows to_rows(binimg::ConstImageView image) {
  Rows rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t v = image[y][x];
      row += v == 255 ? '1' : v == 0 ? '0' : v == 128 ? 'm' : v == 100 ? 'g' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace test_rows
