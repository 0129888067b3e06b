// GreyImage's storage: the samples in the width that maxval calls for.

#include <algorithm>

#include "binimg/image_file.h"

namespace binimg {

// Zeroes the samples and empties the vector not in use, so width, height and maxval must be set
// first.
void GreyImage::allocate() {
  const std::size_t count = checked_image_bytes(width, height, width);
  if (narrow()) {
    grey16 = {};
    grey8.assign(count, 0);
  } else {
    grey8 = {};
    grey16.assign(count, 0);
  }
}

// Returns a copy in either case; 8-bit samples are widened one by one, their values unchanged.
std::vector<std::uint16_t> GreyImage::values() const {
  if (narrow()) {
    return {grey8.begin(), grey8.end()};
  }
  return grey16;
}

GreyImage GreyImage::of(int width, int height, unsigned maxval,
                        std::span<const std::uint16_t> samples, std::vector<std::uint16_t> alpha) {
  GreyImage image;
  image.width = width;
  image.height = height;
  image.maxval = maxval;
  if (image.narrow()) {
    image.grey8.resize(samples.size());
    // The cast keeps the low 8 bits, so a sample of 256 would become 0; values must fit a byte
    // here.
    std::transform(samples.begin(), samples.end(), image.grey8.begin(),
                   [](std::uint16_t v) { return static_cast<std::uint8_t>(v); });
  } else {
    image.grey16.assign(samples.begin(), samples.end());
  }
  image.alpha = std::move(alpha);
  return image;
}

}  // namespace binimg
