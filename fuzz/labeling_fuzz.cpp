// The labeler's four labeling steps on small images, checked against what the labels must be:
// every foreground pixel (255) labelled and nothing else, the labels 1..N numbered in the raster
// order of their regions' first pixels, and every interior foreground pixel sharing its label
// with its foreground neighbours (the outermost rows and columns join only through interior
// pixels). The library's plain labeling must give the same labels, and the region records must
// match the reference's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binimg/label.h"
#include "driver.h"
#include "labeler_reference.h"
#include "small_image.h"

namespace {

using namespace labeler;

constexpr int kMaxSide = 24;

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
  if (LABEL_P.width() != width || LABEL_P.height() != height) {
    std::abort();
  }
  int next = 1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int label = LABEL_P[r][c];
      if ((image1[r][c] == binimg::kForeground) != (label > 0) || label > next) {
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

  const binimg::LabelImage plain = binimg::label_regions(image1_view());
  std::vector<int> cells;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (plain[r][c] != LABEL_P[r][c]) {
        std::abort();
      }
      cells.push_back(plain[r][c]);
    }
  }
  const std::vector<reference::RegionRecord> expected = reference::regions(cells, width, height);
  const binimg::RegionTable table = binimg::measure_regions(plain);
  if (table.regions.size() != expected.size()) {
    std::abort();
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const binimg::Region& got = table.regions[k];
    const reference::RegionRecord& want = expected[k];
    if (got.label != want.label || got.area != want.area || got.x != want.x || got.y != want.y ||
        got.width != want.width || got.height != want.height || got.centroid_x != want.centroid_x ||
        got.centroid_y != want.centroid_y) {
      std::abort();
    }
  }
  return 0;
}
