/*
 * Builds fixtures in memory: one helper sends an image through the library's writer to a temporary
 * stream and reads the bytes back, the other turns text rows into an image.
 */
#include "images.h"

#include "rows.h"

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
  return test_rows::from_rows(test_rows::Rows(rows.begin(), rows.end()));
}

}  // namespace binimg_test
