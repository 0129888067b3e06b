// skeletonize's steps: the connection number, and thinning() on image1 against the full-scan
// reference (console and pixels) and properties of whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "binimg/compat/thin.h"
#include "consoles.h"
#include "thin_reference.h"
#include "thinning.h"

namespace {

using namespace skeletonize;

// The listening thinning that the console is printed from: each pass heard as it begins,
// numbered from 1, the one pass of an empty view included.
TEST(Thinning, TheObserverHearsEachPass) {
  struct Passes : binimg::compat::ThinObserver {
    std::vector<std::int64_t> heard;
    void on_pass(std::int64_t pass) override { heard.push_back(pass); }
  };
  Passes on_empty;
  EXPECT_EQ(
      binimg::compat::thin_in_place(binimg::ImageView(), binimg::Connectivity::four, &on_empty)
          .passes,
      1);
  EXPECT_EQ(on_empty.heard, std::vector<std::int64_t>{1});
  // The loops fill rows and columns 1 to 4, a 4x4 block that does not touch the border.
  binimg::Image block(6, 6);
  for (int y = 1; y < 5; ++y) {
    for (int x = 1; x < 5; ++x) {
      block[y][x] = 255;
    }
  }
  Passes passes;
  const binimg::ThinResult result =
      binimg::compat::thin_in_place(block, binimg::Connectivity::four, &passes);
  // At least one deleting pass and the final one are needed, or the numbering would be tested on a
  // single entry. The assertion also comes before the cast of the count to a vector size.
  ASSERT_GE(result.passes, 2);
  std::vector<std::int64_t> numbered(static_cast<std::size_t>(result.passes));
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    numbered[i] = static_cast<std::int64_t>(i + 1);
  }
  EXPECT_EQ(passes.heard, numbered);
}

TEST(FuncNc8, CountsTransitionsAroundTheRing) {
  // The ring starts at b[1], the right neighbour, and runs counterclockwise, so b[1] and b[5] lie
  // on opposite sides and give 2. Edge neighbours joined by the corner between them count once:
  // b[1], b[2] and b[3] set give 1. A full ring gives 0, so an interior pixel also fails the
  // thinning's test for exactly 1.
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

// Counts the 8-connected regions of 255 in a view.
int regions(binimg::ConstImageView image) {
  const int width = image.width(), height = image.height();
  // Pixels are numbered row by row: at width 5, number 13 is row 2, column 3. A pixel is marked as
  // seen when it is pushed, not when it is popped, so none enters the stack twice.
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
          // The range tests come first, so seen and image are not read outside the picture. Grey
          // and 128 do not count as part of a region.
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
  // The standard fixes the sequence of mt19937 for a given seed, so a failing round comes back on
  // the next run. Adding or removing a random() call changes the images that follow.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 40);
    size_image1(width, height);
    // Blobs: random rectangles of foreground with some grey and marked pixels sprinkled in.
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        image1[r][c] = 0;
      }
    }
    // Each rectangle is 1 to 15 pixels a side and is cut off at the right and lower borders.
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
    // Rounds 3, 7, 11 and so on get one grey pixel and skip the region count at the end.
    const bool with_grey = round % 4 == 3;
    if (with_grey) {
      image1[random() % height][random() % width] = 100;
    }
    std::vector<unsigned char> before;
    for (int r = 0; r < height; ++r) {
      before.insert(before.end(), image1[r], image1[r] + width);
    }

    // The captured text is thrown away; capturing only keeps the pass lines out of the test log.
    testing::internal::CaptureStdout();
    thinning();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();

    // The sizes are asserted first because the loop below reads image2 at image1's positions.
    ASSERT_EQ(x_size2, width);
    ASSERT_EQ(y_size2, height);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        ASSERT_EQ(image1[r][c], before[static_cast<std::size_t>(r * width + c)]);
        // The input holds no 128 here, so a mark left behind in image2 fails as well.
        ASSERT_TRUE(image2[r][c] == image1[r][c] || (image1[r][c] == 255 && image2[r][c] == 0))
            << "thinning only turns foreground into background";
      }
    }
    if (!with_grey) {
      EXPECT_EQ(regions(image2_view()), regions(image1_view()))
          << "round " << round << ": " << width << "x" << height;
    }
  }
}

// Random images of the kinds that stress the candidate bookkeeping.
void fill_random(std::mt19937& random, int kind, int width, int height) {
  size_image1(width, height);
  // Gives 0 to n - 1, so n must be above 0.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      image1[r][c] = kind == 2 ? 255 : 0;  // kind 2 fills the image, touching every border
    }
  }
  for (int shape = 0; shape < 6; ++shape) {
    const int r0 = pick(height), c0 = pick(width);
    // Kind 1 draws lines one pixel thick. The other kinds sweep a square of side 2 * radius + 1,
    // from 3 to 17 pixels.
    const int radius = kind == 1 ? 0 : 1 + pick(8);
    const int length = 1 + pick(20);
    for (int step = 0; step < length; ++step) {
      // shape % 3 - 1 is -1, 0 or 1, so the columns run left, stay or run right. Only kind 1 also
      // moves down a row each step, which makes its lines diagonal or vertical; the others stay on
      // their row.
      const int rc = r0 + (kind == 1 ? step : 0), cc = c0 + step * (shape % 3 - 1);
      for (int r = rc - radius; r <= rc + radius; ++r) {
        for (int c = cc - radius; c <= cc + radius; ++c) {
          if (r >= 0 && r < height && c >= 0 && c < width) {
            // Kind 2 started out full, so its shapes are holes.
            image1[r][c] = kind == 2 ? 0 : 255;
          }
        }
      }
    }
  }
  if (kind == 3) {  // grey pixels and marks in the input
    for (int i = 0; i < 6; ++i) {
      image1[pick(height)][pick(width)] = i % 2 ? 128 : 77;
    }
  }
}

// Copies row by row up to the width, so nothing is assumed about how the rows lie in memory.
std::vector<unsigned char> pixels_of(binimg::ConstImageView image) {
  std::vector<unsigned char> pixels;
  for (int r = 0; r < image.height(); ++r) {
    pixels.insert(pixels.end(), image[r], image[r] + image.width());
  }
  return pixels;
}

TEST(Thinning, MatchesTheFullScanOnRandomImages) {
  std::mt19937 random(2026);
  for (int round = 0; round < 400; ++round) {
    // Kinds 0 to 3 take turns; the kind and size in the failure messages tell which sort of image
    // broke.
    const int kind = round % 4;
    // Every tenth image is a single row or column.
    const int width = round % 10 == 8 ? 1 : 1 + static_cast<int>(random() % 48);
    const int height = round % 10 == 9 ? 1 : 1 + static_cast<int>(random() % 48);
    fill_random(random, kind, width, height);

    std::int64_t passes = 0;
    // The reference supplies both the expected pixels and the number of passes from which the
    // expected console is built. It reads the same image1 that thinning() is then run on.
    const binimg::Image expected =
        binimg::reference::thin(image1_view(), binimg::Connectivity::four, &passes);

    testing::internal::CaptureStdout();
    thinning();
    std::fflush(stdout);
    ASSERT_EQ(testing::internal::GetCapturedStdout(), consoles::thinning(passes))
        << "round " << round << " kind " << kind << " " << width << "x" << height;
    ASSERT_EQ(pixels_of(image2_view()), pixels_of(expected))
        << "round " << round << " kind " << kind << " " << width << "x" << height;
  }
}

TEST(Thinning, InPlaceGivesTheSameConsoleAndImageAndEmptiesImage1) {
  std::mt19937 random(1);
  for (int round = 0; round < 40; ++round) {
    const int width = 1 + static_cast<int>(random() % 90);
    const int height = 1 + static_cast<int>(random() % 90);
    fill_random(random, round % 4, width, height);
    testing::internal::CaptureStdout();
    thinning();
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    // Copied out now, because image2 is emptied and written again below.
    const std::vector<unsigned char> thinned = pixels_of(image2_view());

    // Without this, the first run's result would still be in image2, and the checks below could
    // pass even if the in-place run wrote nothing.
    size_image2(0, 0);
    testing::internal::CaptureStdout();
    thinning_in_place();
    std::fflush(stdout);
    ASSERT_EQ(testing::internal::GetCapturedStdout(), console) << "round " << round;
    ASSERT_EQ(x_size2, width);
    ASSERT_EQ(y_size2, height);
    ASSERT_EQ(pixels_of(image2_view()), thinned) << "round " << round;
    EXPECT_TRUE(image1_view().empty());
  }
}

}  // namespace
