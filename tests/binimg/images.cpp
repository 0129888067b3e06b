#include "images.h"

#include <cstdio>

namespace binimg_test {

std::string file_of(binimg::ConstImageView image, binimg::ImageFormat format) {
  std::FILE* const out = std::tmpfile();
  binimg::write_image(out, image, format, "fixture");
  std::rewind(out);
  std::string bytes;
  for (int c; (c = std::fgetc(out)) != EOF;) {
    bytes += static_cast<char>(c);
  }
  std::fclose(out);
  return bytes;
}

binimg::Image image_of(std::initializer_list<std::string_view> rows) {
  binimg::Image image(static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()));
  int y = 0;
  for (const std::string_view row : rows) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      image.row(y)[x] = row[x] == '1' ? binimg::kForeground : binimg::kBackground;
    }
    ++y;
  }
  return image;
}

}  // namespace binimg_test
