// houghplane's steps through its library: the row a pixel votes for, the neighbourhood with its
// wrap, the scaling, and the peaks of images of known segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "forward_hough.h"
#include "segment_images.h"

using namespace houghplane;

namespace {

void load(int width, int height, const std::string& bytes) {
  size_image1(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image1[y][x] = static_cast<unsigned char>(bytes[static_cast<std::size_t>(y * width + x)]);
    }
  }
  plane_geometry();
}

TEST(RhoRow, HandValuesOfA64x64Image) {
  load(64, 64, std::string(64 * 64, '\0'));
  // S = 256 / 3, so a pixel's distance d lies on row 360 + d * 4.21875.
  const struct {
    int x, y, t, row;
  } cases[] = {
      {0, 0, 0, 360},    {0, 0, 123, 360},  {10, 0, 0, 402},  // 402.19
      {0, 10, 180, 402}, {10, 10, 90, 420},                   // 14.142 * 4.21875 = 419.66
      {16, 0, 0, 428},                                        // 427.5 exactly rounds up
      {63, 63, 90, -1},   // 89.1 from the origin: beyond the last row's 85.1
      {63, 0, 270, 172},  // -44.55 * 4.21875 = -187.9
  };
  for (const auto& c : cases) {
    EXPECT_EQ(geometry.row_of(c.x, c.y, c.t), c.row) << c.x << "," << c.y << " at " << c.t;
  }
}

TEST(RhoRow, IsTheNearestRowOrNone) {
  std::mt19937 random(5);
  const int sizes[][2] = {{64, 64}, {300, 17}, {8192, 8192}, {1, 1}};
  for (const auto& size : sizes) {
    geometry = binimg::HoughGeometry(size[0], size[1]);
    const double S = (size[0] + size[1]) * (2.0 / 3.0);
    const auto rho_of = [&](int r) { return 2.0 * ((r - 360.0) * S / 720.0); };
    for (int i = 0; i < 2000; ++i) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(size[0]));
      const int y = static_cast<int>(random() % static_cast<unsigned>(size[1]));
      const int t = static_cast<int>(random() % 360);
      const double theta = t * M_PI / 360.0;
      const double rho = x * std::cos(theta) + y * std::sin(theta);
      const int r = geometry.row_of(x, y, t);
      const double tolerance = 1e-9 * S;
      if (r < 0) {
        EXPECT_TRUE(rho < rho_of(0) - S / 720 + tolerance ||
                    rho > rho_of(719) + S / 720 - tolerance)
            << x << "," << y << " at " << t;
        continue;
      }
      ASSERT_LE(r, 719);
      EXPECT_LE(std::fabs(rho - rho_of(r)), S / 720 + tolerance) << x << "," << y << " at " << t;
    }
  }
}

TEST(VoteLines, CountsOneVotePerPixelAndColumn) {
  load(64, 64, std::string(64 * 64, '\xff'));
  vote_lines();
  EXPECT_EQ(white_pixels, 64 * 64);
  // Theta 0: column x of the image is distance x, on row 360 + 135 x / 32 rounded half up.
  for (int r = 0; r < binimg::kPlaneHeight; ++r) {
    std::uint32_t expected = 0;
    for (int x = 0; x < 64; ++x) {
      expected += r == 360 + (135 * x + 16) / 32 ? 64 : 0;
    }
    EXPECT_EQ(hough_votes.at(0, r), expected) << r;
  }
  int strongest = 0;
  for (const std::uint32_t v : hough_votes.votes) {
    strongest = std::max(strongest, static_cast<int>(v));
  }
  EXPECT_EQ(strongest_vote, strongest);
}

// A 100 x 100 image's plane with no votes; set(t, r, v) puts v votes into a cell.
void clear_votes() {
  hough_votes = binimg::HoughVotes{
      binimg::HoughGeometry(100, 100), std::vector<std::uint32_t>(360 * 720, 0), 0, 0, {}, false};
}
void set(int t, int r, std::uint32_t v) {
  hough_votes.votes[static_cast<std::size_t>(r * 360 + t)] = v;
}

TEST(LocalMaximum, LooksAcrossTheWrapAtRow720MinusR) {
  clear_votes();
  set(359, 300, 50);
  set(0, 420, 60);  // 720 - 300, across the wrap
  set(1, 300, 70);  // the same row two columns on, but rho has changed sign there
  set(358, 0, 40);
  set(0, 719, 41);  // across the wrap from row 1 of column 359, within reach of row 0
  set(10, 10, 5);   // a flat top of two cells: the first in scan order wins
  set(11, 10, 5);
  const auto hough_is_local_maximum = [](int t, int r) {
    return binimg::hough_is_local_maximum(hough_votes, t, r);
  };
  EXPECT_FALSE(hough_is_local_maximum(359, 300));
  EXPECT_TRUE(hough_is_local_maximum(0, 420));
  EXPECT_TRUE(hough_is_local_maximum(1, 300));
  EXPECT_FALSE(hough_is_local_maximum(358, 0));
  EXPECT_TRUE(hough_is_local_maximum(0, 719));
  EXPECT_TRUE(hough_is_local_maximum(10, 10));
  EXPECT_FALSE(hough_is_local_maximum(11, 10));
}

TEST(Scale, RoundsToTheStrongestAt255) {
  using binimg::hough_scale_vote;
  EXPECT_EQ(hough_scale_vote(300, 300), 255);
  EXPECT_EQ(hough_scale_vote(150, 300), 128);  // 127.5
  EXPECT_EQ(hough_scale_vote(1, 300), 1);      // 0.85
  EXPECT_EQ(hough_scale_vote(0, 300), 0);
  EXPECT_EQ(hough_scale_vote(1 << 26, 1 << 26), 255);  // no overflow at the largest count
  EXPECT_EQ(hough_scale_vote(0, 0), 0);

  clear_votes();
  set(0, 0, 300);
  set(7, 5, 150);
  hough_votes.strongest = 300;
  scale_all_votes();
  EXPECT_EQ(hough_plane[0][0], 255);
  EXPECT_EQ(hough_plane[5][7], 128);
  EXPECT_EQ(cells_kept, 2);
  set(0, 0, 200);
  hough_votes.strongest = 200;
  scale_all_votes();
  EXPECT_EQ(hough_plane[0][0], 200);  // not scaled up
  EXPECT_EQ(hough_plane[5][7], 150);
}

void peaks_of(const segments::Picture& p) {
  load(p.width, p.height, segments::pixels(p));
  vote_lines();
  keep_peaks();
}

TEST(KeepPeaks, EachSegmentGivesOneCellOnItAndNothingElseIsKept) {
  for (const segments::Picture& p : segments::pictures()) {
    SCOPED_TRACE(p.name);
    peaks_of(p);
    std::vector<int> found(p.segments.size(), 0);
    int kept = 0;
    for (int r = 0; r < binimg::kPlaneHeight; ++r) {
      for (int t = 0; t < binimg::kPlaneWidth; ++t) {
        const int v = hough_plane[r][t];
        if (v == 0) {
          continue;
        }
        ++kept;
        EXPECT_GT(v, 10) << "cell " << r << "," << t << " would be drawn but not listed";
        int on = 0;
        for (std::size_t i = 0; i < p.segments.size(); ++i) {
          if (segments::distance(p.segments[i], r, t, p.width, p.height) <= 2.0) {
            ++found[i];
            ++on;
          }
        }
        EXPECT_EQ(on, 1) << "cell " << r << "," << t << " lies on " << on << " segments";
      }
    }
    EXPECT_EQ(kept, cells_kept);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i], 1) << "segment " << i;
    }
  }
}

TEST(KeepPeaks, NoiseAloneKeepsNothing) {
  for (const int noise : {0, 30, 300}) {
    peaks_of({"noise", 100, 100, {}, noise});
    EXPECT_EQ(cells_kept, 0) << noise;
  }
}

}  // namespace
