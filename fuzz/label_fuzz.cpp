// binimg::label on small images: the labels and regions of the plain reference, the same result
// on several threads, the step functions giving the same table, and the kept pixels those of the
// kept regions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binimg/label.h"
#include "fuzz_bytes.h"
#include "labeler_reference.h"
#include "library_image.h"

namespace {

// Centroids are compared exactly, with no tolerance, so a sum rounded differently on another path
// counts as a difference. The kept flag is included, which the reference records are not checked
// for.
bool same_regions(const std::vector<binimg::Region>& a, const std::vector<binimg::Region>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].label != b[k].label || a[k].area != b[k].area || a[k].x != b[k].x ||
        a[k].y != b[k].y || a[k].width != b[k].width || a[k].height != b[k].height ||
        a[k].centroid_x != b[k].centroid_x || a[k].centroid_y != b[k].centroid_y ||
        a[k].kept != b[k].kept) {
      return false;
    }
  }
  return true;
}

// Copies the labels into one row-by-row vector, the form the reference uses. It relies on the rows
// lying back to back from data(); widening the width first keeps the product out of int
// arithmetic.
std::vector<int> cells(const binimg::LabelImage& labels) {
  return {labels.data(),
          labels.data() + static_cast<std::ptrdiff_t>(labels.width()) * labels.height()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  binimg::LabelOptions options;
  const std::uint8_t fixed = bytes.next();
  // A quarter of the byte values set a minimum size of 0 to 7 (13 gives 5); the others, such as
  // 200, leave the option at its default.
  if (fixed < 64) {
    options.min_size = fixed % 8;
  }
  const binimg::Image image = library_image(bytes, 24);
  const binimg::LabelResult result = binimg::label(image, options);

  // The reference takes no options, so labels and region measurements must come out the same
  // whatever min_size is. What min_size may change is checked further down, through the table and
  // the kept pixels.
  const reference::Run run = reference::label(image);
  if (cells(result.labels) != run.labels) {
    std::abort();
  }
  const std::vector<reference::RegionRecord> expected =
      reference::regions(run.labels, image.width(), image.height());
  // The counts must agree before the loop, which indexes both lists by k.
  if (result.regions.size() != expected.size()) {
    std::abort();
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const binimg::Region& r = result.regions[k];
    const reference::RegionRecord& e = expected[k];
    if (r.label != e.label || r.area != e.area || r.x != e.x || r.y != e.y || r.width != e.width ||
        r.height != e.height || r.centroid_x != e.centroid_x || r.centroid_y != e.centroid_y) {
      std::abort();
    }
  }

  // Needs the same options as the label() call, since the kept flags, ranking and threshold are
  // compared with that result.
  const binimg::RegionTable table = binimg::measure_regions(result.labels, options);
  if (!same_regions(table.regions, result.regions) || table.ranking != result.ranking ||
      table.kept_count != result.kept_count ||
      table.threshold.min_area != result.threshold.min_area) {
    std::abort();
  }
  const binimg::Image kept = binimg::kept_regions(result.labels, result.regions);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (kept[y][x] != result.kept[y][x]) {
        std::abort();
      }
    }
  }

  // Set only now, so the calls above ran with the default thread setting; min_size carries over,
  // so the kept flags must still agree.
  options.threads = binimg::Threads(3);
  const binimg::LabelResult threaded = binimg::label(image, options);
  if (cells(threaded.labels) != cells(result.labels) ||
      !same_regions(threaded.regions, result.regions) || threaded.ranking != result.ranking) {
    std::abort();
  }
  return 0;
}
