// Rotation by inverse mapping: each result pixel from the source pixel nearest to where it came
// from (the rule itself in rotate_inverse_map.cpp).
#include <algorithm>
#include <cstdint>

#include "binimg/rotate.h"

#include "parallel.h"
#include "rotate_inverse_map.h"

namespace binimg {

Image rotate_inverse(ConstImageView source, double degrees, bool expand) {
  return rotate_inverse(source, degrees, expand, Threads());
}

Image rotate_inverse(ConstImageView source, double degrees, bool expand, Threads threads) {
  const detail::InverseMap map(source.width(), source.height(), degrees, expand);
  if (source.empty()) {
    return Image();
  }
  const int width = map.out_width();
  const int height = map.out_height();
  Image result(width, height);
  // Each band of rows is its own piece of work, on as many threads as the call was given.
  constexpr int kBand = 64;
  detail::run_pieces(threads, (height + kBand - 1) / kBand, [&](std::int64_t piece, int) {
    const int y0 = static_cast<int>(piece) * kBand;
    const int rows = std::min(kBand, height - y0);
    map.fill(source, 0, 0, {0, y0, width, rows}, ImageView(result.row(y0), width, rows, width));
  });
  return result;
}

}  // namespace binimg
