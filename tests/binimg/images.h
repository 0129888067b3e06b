// Image files for binimg's end-to-end cases, made with the library's own writers.
#pragma once

#include <string>

#include "binimg/image.h"
#include "binimg/image_file.h"

namespace binimg_test {

// The bytes of `image` in `format`, as binimg writes them.
std::string file_of(binimg::ConstImageView image, binimg::ImageFormat format);
// A binary image from rows of '1' (255) and '0'.
binimg::Image image_of(std::initializer_list<std::string_view> rows);

}  // namespace binimg_test
