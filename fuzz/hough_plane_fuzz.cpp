// houghplane's steps on small images: every vote is that of a white pixel for the row it lies
// nearest to (each column holds exactly the white pixels whose row is inside the plane), each
// peak lies within 8 degrees (16 columns, as far as a fitted line may move) of a 3 x 3 local
// maximum of at least 10 votes, at most 100 of them, the strongest scaled to 255, and the image
// does not change.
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

// The votes of the cell dt columns and dr rows from (t, r), the wrap at 180 degrees included
// (column 359 meets column 0 at row 720 - r); 0 beyond the plane's rows.
std::uint32_t votes_beside(int t, int r, int dt, int dr) {
  int c = t + dt;
  int row = r + dr;
  if (c < 0 || c >= kPlaneWidth) {
    c = (c + kPlaneWidth) % kPlaneWidth;
    row = kPlaneHeight - row;
  }
  return row >= 0 && row < kPlaneHeight ? hough_votes.at(c, row) : 0;
}

// Whether a cell of at least 10 votes with none more in its 3 x 3 neighbourhood lies within 16
// columns of column t (the wrap included), where a kept peak's fitted line may have moved it.
bool near_a_maximum(int t) {
  for (int dt = -16; dt <= 16; ++dt) {
    const int c = (t + dt + kPlaneWidth) % kPlaneWidth;
    for (int r = 0; r < kPlaneHeight; ++r) {
      const std::uint32_t v = hough_votes.at(c, r);
      bool highest = v >= 10;
      for (int dr = -1; dr <= 1 && highest; ++dr) {
        for (int dc = -1; dc <= 1 && highest; ++dc) {
          highest = votes_beside(c, r, dc, dr) <= v;
        }
      }
      if (highest) {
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
