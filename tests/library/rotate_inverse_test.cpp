// binimg::rotate_inverse: thin features kept whole, quarter turns exact (the image's flips and
// transposes), the sense of a positive angle, angles modulo 360, the expanded canvas holding the
// whole turned image, values copied as they are, views with a stride, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "binimg/label.h"
#include "binimg/rotate.h"
#include "rotate_reference.h"
#include "rows.h"

namespace {

using binimg::ConstImageView;
using binimg::Image;
using test_rows::from_rows;
using test_rows::to_rows;

long ink(ConstImageView image) {
  long count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image[y][x] != 0 ? 1 : 0;
    }
  }
  return count;
}

Image random_image(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = static_cast<std::uint8_t>(random() % 3 == 0 ? 255 : random() % 2);
    }
  }
  return image;
}

// The pixel a quarter turn clockwise (as displayed) sends (x, y) of a width x height image to.
enum class Quarter { none, clockwise, half, counter };

Image quarter_turn(ConstImageView source, Quarter q) {
  const int w = source.width();
  const int h = source.height();
  const bool swapped = q == Quarter::clockwise || q == Quarter::counter;
  Image out(swapped ? h : w, swapped ? w : h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = source[y][x];
      switch (q) {
        case Quarter::none:
          out[y][x] = v;
          break;
        case Quarter::clockwise:  // the top row becomes the right column
          out[x][h - 1 - y] = v;
          break;
        case Quarter::half:
          out[h - 1 - y][w - 1 - x] = v;
          break;
        case Quarter::counter:
          out[w - 1 - x][y] = v;
          break;
      }
    }
  }
  return out;
}

// The foreground as points, for the extent of a turned stroke.
std::vector<std::pair<int, int>> points(ConstImageView image) {
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image[y][x] != 0) {
        found.emplace_back(x, y);
      }
    }
  }
  return found;
}

double extent(ConstImageView image) {
  double longest = 0;
  const auto all = points(image);
  for (const auto& [ax, ay] : all) {
    for (const auto& [bx, by] : all) {
      longest = std::max(longest, std::hypot(ax - bx, ay - by));
    }
  }
  return longest;
}

TEST(RotateInverse, ThinFeaturesStayWhole) {
  // A line one pixel wide through the centre row, and a segment of 10 pixels right of the centre:
  // rotator's forward map and clean-up keep 16 of the line's 31 pixels at 180 degrees and lose
  // the segment at 90 and 180.
  Image line(41, 41);
  Image segment(41, 41);
  for (int x = 5; x < 36; ++x) {
    line[20][x] = 255;
  }
  for (int x = 23; x < 33; ++x) {
    segment[20][x] = 255;
  }
  for (const double degrees : {90.0, 180.0, 270.0, -90.0}) {
    EXPECT_EQ(ink(binimg::rotate_inverse(line, degrees)), 31) << degrees;
    EXPECT_EQ(ink(binimg::rotate_inverse(segment, degrees)), 10) << degrees;
  }
  // At any angle each stays one 8-connected stroke of its length (to within the pixels that
  // nearest neighbour gives a diagonal's ends).
  for (const double degrees : {1.0, 30.0, 45.0, 137.5, 200.0, 333.3}) {
    for (const auto& [stroke, length] : {std::pair{&line, 30.0}, std::pair{&segment, 9.0}}) {
      const Image turned = binimg::rotate_inverse(*stroke, degrees);
      EXPECT_EQ(binimg::label(turned).regions.size(), 1U) << degrees;
      EXPECT_NEAR(extent(turned), length, 2.0) << degrees;
    }
  }
  // Clockwise as displayed: the segment right of the centre goes below it at 90 degrees.
  const Image down = binimg::rotate_inverse(segment, 90.0);
  for (int y = 23; y < 33; ++y) {
    EXPECT_EQ(down[y][20], 255) << y;
  }
}

TEST(RotateInverse, QuarterTurnsAreTheImagesFlipsAndTransposes) {
  struct Turn {
    double degrees;
    Quarter quarter;
  };
  const std::vector<Turn> turns = {
      {0, Quarter::none},      {90, Quarter::clockwise}, {180, Quarter::half},
      {270, Quarter::counter}, {-90, Quarter::counter},  {450, Quarter::clockwise},
      {-180, Quarter::half},   {3600, Quarter::none},    {-3690, Quarter::counter},
  };
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{17, 17}, {16, 16}, {1, 1}, {23, 8}}) {
    const Image source = random_image(w, h, static_cast<unsigned>(w * 100 + h));
    for (const Turn& turn : turns) {
      const Image expected = quarter_turn(source, turn.quarter);
      EXPECT_EQ(to_rows(binimg::rotate_inverse(source, turn.degrees, true)), to_rows(expected))
          << w << "x" << h << " at " << turn.degrees;
      if (w == h) {
        EXPECT_EQ(to_rows(binimg::rotate_inverse(source, turn.degrees)), to_rows(expected))
            << w << "x" << h << " at " << turn.degrees << " without expand";
      }
    }
  }
}

TEST(RotateInverse, ExpandHoldsTheWholeTurnedImage) {
  struct Case {
    int width, height;
    double degrees;
    int out_width, out_height;
  };
  for (const Case& c : std::vector<Case>{
           {60, 30, 90, 30, 60},
           {60, 30, 180, 60, 30},
           // round(39 / sqrt 2 + 19 / sqrt 2) + 1 both ways
           {40, 20, 45, 42, 42},
           // round(39 cos 30 + 19 sin 30) + 1 by round(39 sin 30 + 19 cos 30) + 1
           {40, 20, 30, 44, 37},
           {1, 1, 30, 1, 1},
       }) {
    Image white(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        white[y][x] = 255;
      }
    }
    const Image turned = binimg::rotate_inverse(white, c.degrees, true);
    EXPECT_EQ(turned.width(), c.out_width) << c.degrees;
    EXPECT_EQ(turned.height(), c.out_height) << c.degrees;
    // Nearest neighbour keeps the area to within the border's pixels.
    const long area = static_cast<long>(c.width) * c.height;
    EXPECT_NEAR(static_cast<double>(ink(turned)), static_cast<double>(area),
                2.0 * (c.width + c.height))
        << c.degrees;
  }
  // Without expand the corners are cut: a 60 x 30 image at 90 degrees keeps its middle square.
  Image white(60, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      white[y][x] = 255;
    }
  }
  EXPECT_EQ(ink(binimg::rotate_inverse(white, 90.0)), 30 * 30);
}

TEST(RotateInverse, IsThePlainReferenceOnRandomImagesAndAngles) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-720.0, 720.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int w = 1 + static_cast<int>(random() % (trial % 10 == 0 ? 3 : 70));
    const int h = 1 + static_cast<int>(random() % 70);
    const Image source = random_image(w, h, static_cast<unsigned>(trial));
    const double degrees =
        trial % 7 == 0 ? 90.0 * static_cast<int>(random() % 9) - 360 : angle(random);
    const bool expand = trial % 2 == 1;
    EXPECT_EQ(to_rows(binimg::rotate_inverse(source, degrees, expand)),
              to_rows(binimg::reference::rotate_inverse(source, degrees, expand)))
        << w << "x" << h << " at " << degrees << (expand ? " expanded" : "");
  }
}

TEST(RotateInverse, ValuesAreCopiedAsTheyAre) {
  Image digits(3, 3);
  for (int i = 0; i < 9; ++i) {
    digits[i / 3][i % 3] = static_cast<std::uint8_t>(i + 1);
  }
  const Image turned = binimg::rotate_inverse(digits, 90.0);
  // 1 2 3 / 4 5 6 / 7 8 9 turned clockwise: 7 4 1 / 8 5 2 / 9 6 3.
  const std::vector<int> want = {7, 4, 1, 8, 5, 2, 9, 6, 3};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(turned[i / 3][i % 3], want[static_cast<std::size_t>(i)]) << i;
  }
}

TEST(RotateInverse, AViewWithAStrideIsReadThroughItsRows) {
  // The window's pixels only: the columns beside it are 255 and must not be seen.
  std::vector<std::uint8_t> buffer(12 * 9, 255);
  const Image window = random_image(9, 9, 5);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      buffer[static_cast<std::size_t>(y * 12 + 2 + x)] = window[y][x];
    }
  }
  const ConstImageView view(buffer.data() + 2, 9, 9, 12);
  for (const double degrees : {33.0, 90.0, 200.0}) {
    EXPECT_EQ(to_rows(binimg::rotate_inverse(view, degrees, true)),
              to_rows(binimg::rotate_inverse(window, degrees, true)))
        << degrees;
  }
}

TEST(RotateInverse, Refusals) {
  const Image image = from_rows({"010", "111", "010"});
  for (const double degrees :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    try {
      binimg::rotate_inverse(image, degrees);
      ADD_FAILURE() << degrees << " was taken";
    } catch (const binimg::Error& e) {
      EXPECT_STREQ(e.what(), "rotate_inverse: the angle is not finite");
    }
  }
  EXPECT_TRUE(binimg::rotate_inverse(Image(), 30.0, true).empty());
}

}  // namespace
