// What every image reader of the library takes besides the bytes: which image of a stream, and
// how many pixels a file may claim before it is refused.
//
// A file's header says how large its raster is, and a reader would take that much memory on the
// header's word alone. Every reader therefore refuses, before it allocates for the raster:
//   - an image of more than `max_pixels` pixels (width x height), with binimg::Error
//     "NAME: image size W x H is over the limit of N pixels" (check_pixel_limit below);
//   - an image its file is too short to hold: raw rasters need their bytes, compressed ones at
//     least their size over the codec's largest ratio (deflate's is about 1032 to 1).
//
// The default limit, kDefaultMaxPixels, is 16384 x 16384 (268,435,456 pixels): four times the
// largest raster of the six programs and 1.5 times PIL's MAX_IMAGE_PIXELS (above which PIL warns,
// refusing at twice that), and the side that ImageMagick's Debian policy allows. Such an image
// takes 256 MiB as the suite's binary image and at most 16 bytes a pixel while a 16-bit colour
// PNG with opacity is decoded. No limit at all is std::nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "binimg/export.h"

namespace binimg {

inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{16384} * 16384;

struct ReadOptions {
  int index = 0;  // which image of a netpbm stream that holds several (0, the first)
  std::optional<std::uint64_t> max_pixels = kDefaultMaxPixels;  // none: no limit
};

// Throws binimg::Error "NAME: image size W x H is over the limit of N pixels" when width x height
// passes the options' limit; returns otherwise. For the readers, and for callers that learn an
// image's size another way.
BINIMG_API void check_pixel_limit(const ReadOptions& options, std::uint64_t width,
                                  std::uint64_t height, const std::string& name);

}  // namespace binimg
