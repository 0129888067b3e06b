// Pictures written as rows of characters, for every layer of the tests: '1' is 255, '0' is 0,
// 'm' the thinning mark 128, 'g' a grey 100 and 'd' the dimmed 80 of linedraw's drawings; any
// other value reads back as '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "binimg/image.h"

namespace test_rows {

using Rows = std::vector<std::string>;

constexpr std::uint8_t value_of(char ch) {
  return ch == '1' ? 255 : ch == 'm' ? 128 : ch == 'g' ? 100 : ch == 'd' ? 80 : 0;
}

constexpr char char_of(std::uint8_t v) {
  return v == 255 ? '1' : v == 0 ? '0' : v == 128 ? 'm' : v == 100 ? 'g' : v == 80 ? 'd' : '?';
}

// The pixel bytes of the rows, row by row.
template <typename Range>
std::string pixels_of_rows(const Range& rows) {
  std::string bytes;
  for (const auto& row : rows) {
    for (const char ch : std::string_view(row)) {
      bytes += static_cast<char>(value_of(ch));
    }
  }
  return bytes;
}

inline binimg::Image from_rows(const Rows& rows) {
  binimg::Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image[y][x] = value_of(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    }
  }
  return image;
}

inline Rows to_rows(binimg::ConstImageView image) {
  Rows rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      row += char_of(image[y][x]);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace test_rows
