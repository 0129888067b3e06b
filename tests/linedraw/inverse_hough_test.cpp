// linedraw's steps through its library: the pixels a cell's line falls on, the listing and
// drawing thresholds, the full peak table, the dimmed copy and the plane's size check.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "binimg/compat/hough_lines.h"
#include "inverse_hough.h"

using namespace linedraw;

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

Pixels row(int y, int width) {
  Pixels p;
  for (int x = 0; x < width; ++x) {
    p.insert({x, y});
  }
  return p;
}
Pixels column(int x, int height) {
  Pixels p;
  for (int y = 0; y < height; ++y) {
    p.insert({x, y});
  }
  return p;
}

// A 100 x 100 original already dimmed (all 80), image3 black, an empty plane in image1.
class LinedrawSteps : public testing::Test {
 protected:
  void SetUp() override {
    size_image2(100, 100);
    size_image3(100, 100);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        image2[y][x] = 80;
      }
    }
    size_image1(360, 720);
    for (int r = 0; r < 720; ++r) {
      for (int t = 0; t < 360; ++t) {
        image1[r][t] = 0;
      }
    }
  }

  // The pixels drawn in image3, after checking that image2 has 255 exactly there.
  static Pixels drawn() {
    Pixels p;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        EXPECT_TRUE(image3[y][x] == 0 || image3[y][x] == 255);
        EXPECT_EQ(image2[y][x], image3[y][x] == 255 ? 255 : 80) << x << "," << y;
        if (image3[y][x] == 255) {
          p.insert({x, y});
        }
      }
    }
    return p;
  }

  static std::string transform() {
    testing::internal::CaptureStdout();
    inverse_Hough_transform();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(LinedrawSteps, ExtractLineDrawsThePixelsOfA100x100Image) {
  const struct {
    const char* name;
    int t, r;
    Pixels pixels;
  } cases[] = {
      {"rho 0, theta 0: column 0", 0, 360, column(0, 100)},
      {"rho 0, theta 90: row 0", 180, 360, row(0, 100)},
      {"rho -0.37 truncates to row 0", 180, 359, row(0, 100)},
      {"rho -0.74 truncates to row 0", 180, 358, row(0, 100)},
      {"rho -1.11 draws nothing", 180, 357, {}},
      {"rho 19.999999999999996 draws row 19", 180, 414, row(19, 100)},
      {"rho 0, theta 45: the corner only", 90, 360, {{0, 0}}},
      {"rho -133.3 at theta 0 misses", 0, 0, {}},
      {"rho 132.96 at theta 0 misses", 0, 719, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    extract_line(c.t, c.r);
    EXPECT_EQ(drawn(), c.pixels);
  }
}

TEST_F(LinedrawSteps, ListsAbove10AndDrawsFrom10) {
  image1[414][180] = 10;   // drawn (row 19), not listed
  image1[360][0] = 11;     // listed and drawn (column 0)
  image1[360][180] = 200;  // listed and drawn (row 0)
  image1[414][0] = 9;      // neither; would draw column 19
  image1[357][180] = 255;  // listed, draws nothing
  const std::string console = transform();
  EXPECT_EQ(console,
            "読み込んだθρ平面から，画像上の直線を再現します．\n"
            "new Cluster 357 180 255 \n new Cluster 360 0 11 \n new Cluster 360 180 200 \n "
            "全部で3本の直線が検出されました．\n");
  ASSERT_EQ(Hough_CL_CNT, 3);
  const int expected[3][3] = {{357, 180, 255}, {360, 0, 11}, {360, 180, 200}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(Hough_CL_R[i][k], expected[i][k]);
    }
  }
  Pixels lines = row(19, 100);
  lines.merge(column(0, 100));
  lines.merge(row(0, 100));
  EXPECT_EQ(drawn(), lines);
}

TEST_F(LinedrawSteps, TheFullTableReportsEachFurtherPeakAndStillDrawsIt) {
  // 100 peaks on row 0 (theta 0 to 49.5 degrees), whose lines all miss the image.
  for (int t = 0; t < 100; ++t) {
    image1[0][t] = 11;
  }
  image1[414][180] = 12;  // the 101st: row 19
  image1[600][359] = 30;  // the 102nd: misses
  const std::string console = transform();
  std::string expected = "読み込んだθρ平面から，画像上の直線を再現します．\n";
  for (int t = 0; t < 100; ++t) {
    expected += "new Cluster 0 " + std::to_string(t) + " 11 \n ";
  }
  expected += "Hough Clustering Count is more than MAX Hough_CL_CNT={100}\n";
  expected += "Hough Clustering Count is more than MAX Hough_CL_CNT={100}\n";
  expected += "全部で100本の直線が検出されました．\n";
  EXPECT_EQ(console, expected);
  EXPECT_EQ(Hough_CL_CNT, 100);
  EXPECT_EQ(Hough_CL_R[99][0], 0);
  EXPECT_EQ(Hough_CL_R[99][1], 99);
  EXPECT_EQ(Hough_CL_R[99][2], 11);
  EXPECT_EQ(drawn(), row(19, 100));
}

TEST_F(LinedrawSteps, AnEmptyPlaneListsNothing) {
  EXPECT_EQ(transform(),
            "読み込んだθρ平面から，画像上の直線を再現します．\n"
            "全部で0本の直線が検出されました．\n");
  EXPECT_EQ(Hough_CL_CNT, 0);
  EXPECT_EQ(drawn(), Pixels{});
}

TEST(MoveImage1ToImage2, DimsWhiteOnlyAndTakesTheSize) {
  const unsigned char in[2][3] = {{0, 255, 254}, {80, 100, 255}};
  const unsigned char out[2][3] = {{0, 80, 254}, {80, 100, 80}};
  size_image1(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      image1[y][x] = in[y][x];
    }
  }
  move_image1_to_image2();
  EXPECT_EQ(x_size2, 3);
  EXPECT_EQ(y_size2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image2[y][x], out[y][x]);
      EXPECT_EQ(image1[y][x], in[y][x]);
    }
  }
}

TEST(CheckData, TakesOnly360By720) {
  size_image1(360, 720);
  check_data();  // returns
  const std::pair<int, int> wrong[] = {{720, 360}, {360, 719}, {361, 720}, {100, 100}};
  for (const auto& [width, height] : wrong) {
    size_image1(width, height);
    EXPECT_EXIT(check_data(), testing::ExitedWithCode(1), "") << width << "x" << height;
  }
}

// The listener that linedraw's console is printed from: each listed peak, then each cell
// above 10 met once the list is full, with the number listed.
TEST(PeakListObserver, HearsEachPeakAndEachCellPastAFullList) {
  binimg::Image plane(360, 720);
  for (int t = 0; t < 150; ++t) {
    plane[3][t] = static_cast<std::uint8_t>(11 + t);
  }
  plane[5][0] = 10;  // drawn, never listed
  struct Heard : binimg::compat::PeakListObserver {
    std::vector<int> peaks;
    std::vector<std::size_t> full;
    void on_peak(const binimg::Peak& p) override { peaks.push_back(p.theta_index); }
    void on_list_full(std::size_t listed) override { full.push_back(listed); }
  };
  Heard limited;
  EXPECT_EQ(binimg::compat::hough_list_peaks(plane, 100, &limited).size(), 100U);
  EXPECT_EQ(limited.peaks.size(), 100U);
  EXPECT_EQ(limited.full, std::vector<std::size_t>(50, 100));
  Heard all;
  EXPECT_EQ(binimg::compat::hough_list_peaks(plane, binimg::kNoPeakLimit, &all).size(), 150U);
  EXPECT_EQ(all.peaks.size(), 150U);
  EXPECT_TRUE(all.full.empty());
}

}  // namespace
