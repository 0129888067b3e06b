// The labeler's four labeling steps on small images, checked against what the labels must be:
// every foreground pixel (255) labelled and nothing else, the labels 1..N numbered in the raster
// order of their regions' first pixels, and every interior foreground pixel sharing its label
// with its foreground neighbours (the outermost rows and columns join only through interior
// pixels).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver.h"
#include "small_image.h"

namespace {

constexpr int kMaxSide = 24;

const auto label_row = [](int r) { return LABEL_P[r]; };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initial();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  read_small_image(bytes, kMaxSide);
  provisional_labels();
  equivalence_pairs();
  resolve_equivalences();
  final_labels();

  const int width = x_size1, height = y_size1;
  int next = 1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int label = LABEL_P[r][c];
      if ((image1[r][c] == kForeground) != (label > 0) || label > next) {
        std::abort();
      }
      if (label == next) {
        ++next;
      }
      if (label == 0 || r == 0 || c == 0 || r == height - 1 || c == width - 1) {
        continue;
      }
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int other = LABEL_P[r + dr][c + dc];
          if (other != 0 && other != label) {
            std::abort();
          }
        }
      }
    }
  }
  if (!zero_outside(label_row, kMaxSide + 1, kMaxSide + 1, width, height)) {
    std::abort();
  }
  // The steps expect LABEL_P zero where the next image lies.
  clear_corner(label_row, height, width);
  return 0;
}
