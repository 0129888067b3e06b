#include <cstdint>
#include <string>
#include <vector>

#include "binimg/hough.h"

namespace binimg {

namespace {

// Rows of the image are voted in blocks: their white pixels are gathered first, then each column
// of the plane takes all their votes at once, so the counters being raised (one column of 720)
// stay in the nearest cache.
constexpr int kBlockRows = 16;

HoughGeometry checked_geometry(ConstImageView image) {
  if (image.empty()) {
    throw Error("hough_votes: the image is empty");
  }
  const auto pixels =
      static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
  if (pixels > UINT32_MAX) {
    throw Error("hough_votes: image " + std::to_string(image.width()) + " x " +
                std::to_string(image.height()) + " is too large");
  }
  return HoughGeometry(image.width(), image.height());
}

}  // namespace

HoughVotes hough_votes(ConstImageView image) {
  HoughVotes result{checked_geometry(image), {}, 0, 0};
  const HoughGeometry& g = result.geometry;
  const int width = image.width();
  const int height = image.height();
  std::vector<std::uint32_t> by_column(static_cast<std::size_t>(kPlaneWidth) * kPlaneHeight, 0);
  const std::size_t block = static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(width);
  std::vector<int> block_x(block);
  std::vector<int> block_y(block);
  std::uint64_t white = 0;
  for (int y0 = 0; y0 < height; y0 += kBlockRows) {
    std::size_t n = 0;
    for (int y = y0; y < height && y < y0 + kBlockRows; ++y) {
      const std::uint8_t* const row = image.row(y);
      for (int x = 0; x < width; ++x) {
        if (row[x] == kForeground) {
          block_x[n] = x;
          block_y[n] = y;
          ++n;
        }
      }
    }
    white += n;
    for (int t = 0; t < kPlaneWidth; ++t) {
      std::uint32_t* const column = by_column.data() + static_cast<std::size_t>(t) * kPlaneHeight;
      for (std::size_t i = 0; i < n; ++i) {
        const int r = g.row_of(block_x[i], block_y[i], t);
        if (r >= 0) {
          ++column[r];
        }
      }
    }
  }
  result.votes.assign(by_column.size(), 0);
  std::uint32_t strongest = 0;
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      const std::uint32_t v =
          by_column[static_cast<std::size_t>(t) * kPlaneHeight + static_cast<std::size_t>(r)];
      result.votes[static_cast<std::size_t>(r) * kPlaneWidth + static_cast<std::size_t>(t)] = v;
      strongest = v > strongest ? v : strongest;
    }
  }
  result.white_pixels = white;
  result.strongest = strongest;
  return result;
}

int scale_vote(std::uint32_t votes, std::uint32_t strongest) {
  if (strongest == 0) {
    return 0;
  }
  const std::uint64_t scaled = (std::uint64_t{votes} * 255 + strongest / 2) / strongest;
  return static_cast<int>(scaled);
}

Image hough_raw_plane(const HoughVotes& votes) {
  Image plane(kPlaneWidth, kPlaneHeight);
  for (int r = 0; r < kPlaneHeight; ++r) {
    const std::uint32_t* const in = votes.row(r);
    std::uint8_t* const out = plane.row(r);
    for (int t = 0; t < kPlaneWidth; ++t) {
      const std::uint32_t v = in[t];
      out[t] = static_cast<std::uint8_t>(votes.strongest <= 255 ? static_cast<int>(v)
                                                                : scale_vote(v, votes.strongest));
    }
  }
  return plane;
}

}  // namespace binimg
