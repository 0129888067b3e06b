// Thinning steps through the library: the connection number and properties of whole runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "thinning.h"

namespace {

TEST(FuncNc8, CountsTransitionsAroundTheRing) {
  struct {
    int b[9];
    int expected;
  } const cases[] = {
      {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // no neighbour
      {{1, 1, 0, 0, 0, 0, 0, 0, 0}, 1},   // end of a line
      {{1, 1, 0, 0, 0, 1, 0, 0, 0}, 2},   // middle of a line
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},   // interior pixel
      {{1, 1, 0, 1, 0, 1, 0, 1, 0}, 4},   // a cross
      {{1, -1, 0, 0, 0, 1, 0, 0, 0}, 2},  // a marked neighbour counts as present
      {{0, 0, 1, 0, 0, 0, 0, 0, 0}, 0},   // corner neighbours alone make no transition
      {{7, 1, 1, 1, 0, 0, 0, 0, 0}, 1},   // b0 is ignored
  };
  for (const auto& c : cases) {
    EXPECT_EQ(func_nc8(c.b), c.expected);
  }
}

// Counts the 8-connected regions of 255 in a raster corner.
int regions(const unsigned char (*image)[kRasterSide], int width, int height) {
  std::vector<int> seen(static_cast<std::size_t>(width * height), 0);
  int count = 0;
  for (int start = 0; start < width * height; ++start) {
    if (seen[start] || image[start / width][start % width] != 255) {
      continue;
    }
    ++count;
    std::vector<int> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = at / width + dr;
          const int c = at % width + dc;
          if (r < 0 || r >= height || c < 0 || c >= width || seen[r * width + c] ||
              image[r][c] != 255) {
            continue;
          }
          seen[r * width + c] = 1;
          stack.push_back(r * width + c);
        }
      }
    }
  }
  return count;
}

TEST(Thinning, KeepsRegionsRemovesOnlyAndLeavesInputAlone) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 40);
    x_size1 = width;
    y_size1 = height;
    // Blobs: random rectangles of foreground with some grey and marked pixels sprinkled in.
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        image1[r][c] = 0;
      }
    }
    for (int blob = 0; blob < 4; ++blob) {
      const int r0 = static_cast<int>(random() % height), c0 = static_cast<int>(random() % width);
      const int r1 = std::min(height, r0 + 1 + static_cast<int>(random() % 15));
      const int c1 = std::min(width, c0 + 1 + static_cast<int>(random() % 15));
      for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
          image1[r][c] = 255;
        }
      }
    }
    const bool with_grey = round % 4 == 3;
    if (with_grey) {
      image1[random() % height][random() % width] = 100;
    }
    std::vector<unsigned char> before;
    for (int r = 0; r < height; ++r) {
      before.insert(before.end(), image1[r], image1[r] + width);
    }

    testing::internal::CaptureStdout();
    thinning();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(x_size2, width);
    ASSERT_EQ(y_size2, height);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        ASSERT_EQ(image1[r][c], before[static_cast<std::size_t>(r * width + c)]);
        ASSERT_TRUE(image2[r][c] == image1[r][c] || (image1[r][c] == 255 && image2[r][c] == 0))
            << "thinning only turns foreground into background";
      }
    }
    if (!with_grey) {
      EXPECT_EQ(regions(image2, width, height), regions(image1, width, height))
          << "round " << round << ": " << width << "x" << height;
    }
  }
}

}  // namespace
