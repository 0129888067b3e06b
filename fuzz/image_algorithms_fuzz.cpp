// The library's image algorithms called directly on small images, the first byte choosing one:
// thinning in both connectivities against the full-scan reference, rotation against the plain
// reference, and the vote plane against each pixel counted alone, on one thread and on three,
// with the peak search over it writing only the cells it keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "binimg/hough.h"
#include "binimg/rotate.h"
#include "binimg/thin.h"
#include "fuzz_bytes.h"
#include "library_image.h"
#include "rotate_reference.h"
#include "thin_reference.h"

namespace {

// Sizes are compared first because the row loop reads a.width() bytes from both images and would
// run past a smaller b. Going row by row assumes nothing about how the rows are spaced in memory.
bool same(binimg::ConstImageView a, binimg::ConstImageView b) {
  if (a.width() != b.width() || a.height() != b.height()) {
    return false;
  }
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width())) != 0) {
      return false;
    }
  }
  return true;
}

// The pass count must match as well as the pixels. The conditions run left to right: thin_in_place
// has to change the clone before same() looks at it, and image stays unthinned for the call to
// thin() that follows.
void thinning(const binimg::Image& image, binimg::Connectivity connectivity) {
  std::int64_t passes = 0;
  const binimg::Image expected = binimg::reference::thin(image, connectivity, &passes);
  binimg::Image thinned = image.clone();
  if (binimg::thin_in_place(thinned, connectivity).passes != passes || !same(thinned, expected) ||
      !same(binimg::thin(image, connectivity), expected)) {
    std::abort();
  }
}

void rotation(const binimg::Image& image, double degrees) {
  const binimg::Image expected = binimg::reference::rotate(image, degrees);
  if (!same(binimg::rotate(image, degrees), expected) ||
      !same(binimg::rotate(image, degrees, binimg::Threads(3)), expected)) {
    std::abort();
  }
}

void votes(const binimg::Image& image) {
  const binimg::HoughVotes votes = binimg::hough_votes(image);
  // Flat copy of the plane, row by row: cell (r, t) sits at r * kPlaneWidth + t, so with 360
  // columns row 2, column 5 is entry 725.
  std::vector<std::uint32_t> expected(votes.votes.size(), 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image[y][x] != binimg::kForeground) {
        continue;
      }
      for (int t = 0; t < binimg::kPlaneWidth; ++t) {
        const int r = votes.geometry.row_of(x, y, t);
        // A negative row means the line falls outside the plane and gets no vote; cast to size_t
        // it would become a huge index.
        if (r >= 0) {
          ++expected[static_cast<std::size_t>(r) * binimg::kPlaneWidth +
                     static_cast<std::size_t>(t)];
        }
      }
    }
  }
  if (votes.votes != expected || binimg::hough_votes(image, binimg::Threads(3)).votes != expected) {
    std::abort();
  }
  const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, votes);
  int written = 0;
  for (int r = 0; r < binimg::kPlaneHeight; ++r) {
    for (int t = 0; t < binimg::kPlaneWidth; ++t) {
      written += peaks.plane[r][t] != 0;
    }
  }
  for (const binimg::Peak& k : peaks.kept) {
    // The range tests come before the plane lookup, so a bad index aborts instead of reading
    // outside the plane.
    if (k.rho_index < 0 || k.rho_index >= binimg::kPlaneHeight || k.theta_index < 0 ||
        k.theta_index >= binimg::kPlaneWidth || peaks.plane[k.rho_index][k.theta_index] == 0) {
      std::abort();
    }
  }
  // Two peaks may share a cell, so fewer written cells than peaks is allowed: 5 peaks on 4 cells
  // pass, but 6 written cells abort.
  if (written > static_cast<int>(peaks.kept.size())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const std::uint8_t choice = bytes.next();
  // Read for every choice, so the image always starts at the fourth byte and the same pixels can
  // reach each algorithm.
  const std::int16_t degrees = bytes.value<std::int16_t>();
  const binimg::Image image = library_image(bytes, 32);
  switch (choice % 4) {
    case 0:
      thinning(image, binimg::Connectivity::four);
      break;
    case 1:
      thinning(image, binimg::Connectivity::eight);
      break;
    case 2:
      // Eighths of a degree, exact in a double: 720 gives 90.0, and the 16-bit range covers -4096
      // to 4095.875, so negative angles and many full turns occur.
      rotation(image, degrees / 8.0);
      break;
    default:
      votes(image);
      break;
  }
  return 0;
}
