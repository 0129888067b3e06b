// houghplane's steps on small images: every vote is that of a white pixel for the row it lies
// nearest to (each column holds exactly the white pixels whose row is inside the plane), each
// peak lies within 2 degrees (4 columns) of a local maximum of at least 10 votes, at most 100 of
// them, the strongest scaled to 255, and the image does not change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "forward_hough.h"
#include "small_image.h"

using namespace houghplane;

namespace {

constexpr int kMaxSide = 32;

const auto image1_row = [](int r) { return image1[r]; };

constexpr int kPlaneWidth = binimg::kPlaneWidth;
constexpr int kPlaneHeight = binimg::kPlaneHeight;

std::uint32_t expected[kPlaneHeight][kPlaneWidth];
const unsigned char kZeroRow[kPlaneWidth] = {};

// Whether a local maximum of at least 10 votes lies within 4 columns of column t (the wrap
// included), where a kept peak's fitted line may move it.
bool near_a_maximum(int t) {
  for (int dt = -4; dt <= 4; ++dt) {
    const int c = (t + dt + kPlaneWidth) % kPlaneWidth;
    for (int r = 0; r < kPlaneHeight; ++r) {
      if (hough_votes.at(c, r) >= 10 && binimg::is_local_maximum(hough_votes, c, r)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  raw_mode = bytes.next() % 4 == 0;
  read_small_image(bytes, kMaxSide);
  std::vector<unsigned char> before;
  for (int y = 0; y < y_size1; ++y) {
    before.insert(before.end(), image1[y], image1[y] + x_size1);
  }

  plane_geometry();
  vote_lines();
  // Counted again pixel by pixel, then compared whole (one memcmp: per-cell comparisons here
  // would cost more than the steps under test).
  std::memset(expected, 0, sizeof expected);
  int strongest = 0;
  for (int y = 0; y < y_size1; ++y) {
    for (int x = 0; x < x_size1; ++x) {
      for (int t = 0; t < kPlaneWidth && image1[y][x] == 255; ++t) {
        const int r = geometry.row_of(x, y, t);
        if (r < -1 || r >= kPlaneHeight) {
          std::abort();
        }
        if (r >= 0 && static_cast<int>(++expected[r][t]) > strongest) {
          strongest = static_cast<int>(expected[r][t]);
        }
      }
    }
  }
  if (hough_votes.votes.size() != sizeof expected / sizeof expected[0][0] ||
      std::memcmp(expected, hough_votes.votes.data(), sizeof expected) != 0) {
    std::abort();
  }
  if (strongest != strongest_vote) {
    std::abort();
  }

  if (raw_mode) {
    scale_all_votes();
  } else {
    keep_peaks();
  }
  int kept = 0;
  int brightest = 0;
  for (int r = 0; r < kPlaneHeight; ++r) {
    if (std::memcmp(hough_plane[r], kZeroRow, sizeof kZeroRow) == 0) {
      continue;
    }
    for (int t = 0; t < kPlaneWidth; ++t) {
      const int v = hough_plane[r][t];
      if (v == 0) {
        continue;
      }
      ++kept;
      brightest = v > brightest ? v : brightest;
      if (!raw_mode && !near_a_maximum(t)) {
        std::abort();
      }
    }
  }
  if (kept != cells_kept || (!raw_mode && kept > 100) ||
      (kept > 0 && brightest != (raw_mode && strongest <= 255 ? strongest : 255))) {
    std::abort();
  }
  for (int y = 0; y < y_size1; ++y) {
    for (int x = 0; x < x_size1; ++x) {
      const unsigned char was = before[static_cast<std::size_t>(y * x_size1 + x)];
      if (image1[y][x] != was) {
        std::abort();
      }
    }
  }
  clear_corner(image1_row, y_size1, x_size1);
  return 0;
}
