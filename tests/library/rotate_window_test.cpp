// binimg::rotate_inverse_window and rotate_inverse_source: any window of the result, taken from
// a crop of the source, is that window of rotate_inverse of the whole image; the source
// rectangle is exactly what the window reads; windows that tile the result rebuild it; and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "binimg/rotate.h"
#include "binimg/rotate_window.h"
#include "error_of.h"

namespace {

using binimg::ConstImageView;
using binimg::Image;
using binimg::PixelRect;
using test_errors::error_of;

// Distinct values, so that a pixel taken from the wrong place shows.
Image random_image(int width, int height, std::mt19937& random) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // About a quarter of the pixels are 0 and the rest lie between 1 and 255, so two
      // neighbouring pixels are seldom equal.
      image[y][x] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : 1 + random() % 255);
    }
  }
  return image;
}

// A view of the rectangle without a copy. It keeps the stride of the image, which must outlive it,
// and does not check that the rectangle lies inside. An empty rectangle gives an empty view.
ConstImageView part(ConstImageView image, PixelRect r) {
  return {image.row(r.y) + r.x, r.width, r.height, image.stride()};
}

// Whether the window's pixels are those of the whole result at its place.
::testing::AssertionResult same_window(ConstImageView whole, PixelRect window, ConstImageView got) {
  // A wrong size is reported before any pixel is read, as the loops below trust the window's size
  // when they index `got`.
  if (got.width() != window.width || got.height() != window.height) {
    return ::testing::AssertionFailure()
           << "the window came out " << got.width() << " x " << got.height();
  }
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      // Pixel (0, 0) of the window belongs at (window.x, window.y) of the whole: for a window at
      // (5, 2) it is compared with (5, 2). The window must lie inside the whole, which the callers
      // see to.
      if (got[y][x] != whole[window.y + y][window.x + x]) {
        return ::testing::AssertionFailure()
               << "pixel (" << window.x + x << ", " << window.y + y << ") differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The angle, and whether the result may take another size than the source so that the turned image
// fits.
struct Turn {
  double degrees;
  bool expand;
};

TEST(RotateWindow, AnyWindowFromItsSourceRectangleIsThatOfTheWholeResult) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> angle(-400.0, 400.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int w = 1 + static_cast<int>(random() % 60);
    const int h = 1 + static_cast<int>(random() % 60);
    const Image source = random_image(w, h, random);
    // Every fifth trial is a multiple of 90 degrees, from 0 to 630, where rows and columns fall
    // exactly on each other. Odd trials expand; since trials 0 and 5 differ in that, quarter turns
    // are tried both ways.
    const Turn turn{trial % 5 == 0 ? 90.0 * static_cast<int>(random() % 8) : angle(random),
                    trial % 2 == 1};
    const Image whole = binimg::rotate_inverse(source, turn.degrees, turn.expand);
    const PixelRect extent = binimg::rotate_inverse_extent(w, h, turn.degrees, turn.expand);
    // The windows below are drawn from this extent, so it has to agree with the real result before
    // they are used to index it.
    ASSERT_EQ(extent, (PixelRect{0, 0, whole.width(), whole.height()}));
    for (int k = 0; k < 8; ++k) {
      // Rows and columns of one pixel, and the whole result, among the random windows.
      PixelRect window{static_cast<int>(random() % extent.width),
                       static_cast<int>(random() % extent.height), 0, 0};
      // The width is drawn from what remains to the right of x: with an extent of 10 and x = 7 it
      // is 1 to 3, so the window does not leave the result. Window 0 is a single column, window 1
      // a single row and window 2 the whole result.
      window.width = k == 0 ? 1 : 1 + static_cast<int>(random() % (extent.width - window.x));
      window.height = k == 1 ? 1 : 1 + static_cast<int>(random() % (extent.height - window.y));
      if (k == 2) {
        window = extent;
      }
      const PixelRect needed =
          binimg::rotate_inverse_source(w, h, turn.degrees, turn.expand, window);
      const std::string where = std::to_string(w) + "x" + std::to_string(h) + " at " +
                                std::to_string(turn.degrees) + (turn.expand ? " expanded" : "") +
                                ", window " + std::to_string(window.x) + "," +
                                std::to_string(window.y) + " " + std::to_string(window.width) +
                                "x" + std::to_string(window.height);
      if (needed.empty()) {
        // Nothing to read: the window lies where the turned image is not.
        const Image none(1, 1);
        // No source pixel is needed, so an empty crop must be accepted and the window must still
        // match the whole result.
        EXPECT_TRUE(same_window(whole, window,
                                binimg::rotate_inverse_window(part(none, {}), 0, 0, w, h,
                                                              turn.degrees, turn.expand, window)))
            << where;
        continue;
      }
      // The exact rectangle, and one grown by a random margin (a view with a stride).
      EXPECT_TRUE(
          same_window(whole, window,
                      binimg::rotate_inverse_window(part(source, needed), needed.x, needed.y, w, h,
                                                    turn.degrees, turn.expand, window)))
          << where;
      // The left and top edges move out by 0 to 2 pixels, the right and bottom by 2, all kept
      // inside the source. The width is measured from the moved edge: with needed.x = 1,
      // needed.width = 10, w = 12 and left = 0, the right edge is min(12, 13) = 12 and the width
      // is 12.
      const int left = std::max(0, needed.x - static_cast<int>(random() % 3));
      const int top = std::max(0, needed.y - static_cast<int>(random() % 3));
      const PixelRect grown{left, top, std::min(w, needed.x + needed.width + 2) - left,
                            std::min(h, needed.y + needed.height + 2) - top};
      EXPECT_TRUE(
          same_window(whole, window,
                      binimg::rotate_inverse_window(part(source, grown), grown.x, grown.y, w, h,
                                                    turn.degrees, turn.expand, window)))
          << where;
    }
  }
}

TEST(RotateWindow, TheSourceRectangleIsTheSmallestThatHoldsWhatTheWindowReads) {
  // With only one side's row or column of the rectangle marked, the window shows the mark:
  // every side is read, so no smaller rectangle would do.
  std::mt19937 random(3);
  for (const Turn turn :
       {Turn{0, false}, Turn{90, true}, Turn{17.5, false}, Turn{-135, true}, Turn{200, false}}) {
    const int w = 41;
    const int h = 23;
    const PixelRect extent = binimg::rotate_inverse_extent(w, h, turn.degrees, turn.expand);
    for (int k = 0; k < 20; ++k) {
      // The window is 6 x 6 and must fit. Without expanding, x is at most 34 in the 41 columns, so
      // the window ends at column 40 at the latest.
      const PixelRect window{static_cast<int>(random() % (extent.width - 6)),
                             static_cast<int>(random() % (extent.height - 6)), 6, 6};
      const PixelRect r = binimg::rotate_inverse_source(w, h, turn.degrees, turn.expand, window);
      if (r.empty()) {
        continue;
      }
      // The top row, the left column, the bottom row and the right column. In a rectangle one
      // pixel wide or high two of them are the same.
      for (const PixelRect side : {PixelRect{r.x, r.y, r.width, 1},
                                   {r.x, r.y, 1, r.height},
                                   {r.x, r.y + r.height - 1, r.width, 1},
                                   {r.x + r.width - 1, r.y, 1, r.height}}) {
        // A fresh image for each side, so a mark that shows can only come from the side being
        // tested.
        Image marked(w, h);
        for (int y = side.y; y < side.y + side.height; ++y) {
          std::fill_n(marked.row(y) + side.x, side.width, std::uint8_t{7});
        }
        const Image got = binimg::rotate_inverse_window(part(marked, r), r.x, r.y, w, h,
                                                        turn.degrees, turn.expand, window);
        bool seen = false;
        for (int y = 0; y < got.height(); ++y) {
          // std::find returns the end of the row when no mark is there. The 6 is the window's
          // width, so it has to change together with the windows above.
          seen = seen || std::find(got.row(y), got.row(y) + got.width(), 7) != got.row(y) + 6;
        }
        // One marked pixel in the window is enough: it shows that this side was read and could not
        // be cut off.
        EXPECT_TRUE(seen) << turn.degrees << " window " << window.x << "," << window.y;
      }
    }
  }
}

TEST(RotateWindow, WindowsThatTileTheResultRebuildIt) {
  std::mt19937 random(8);
  const Image source = random_image(97, 64, random);
  for (const Turn turn : {Turn{33, true}, Turn{-90, false}, Turn{181, true}}) {
    const Image whole = binimg::rotate_inverse(source, turn.degrees, turn.expand);
    Image rebuilt(whole.width(), whole.height());
    // Steps of 13 rows and 29 columns do not divide the result evenly. For 97 x 64 the last column
    // of tiles is 97 - 3 * 29 = 10 wide and the last row 64 - 4 * 13 = 12 high, hence the two
    // minimums.
    for (int y = 0; y < whole.height(); y += 13) {
      for (int x = 0; x < whole.width(); x += 29) {
        const PixelRect window{x, y, std::min(29, whole.width() - x),
                               std::min(13, whole.height() - y)};
        const PixelRect r =
            binimg::rotate_inverse_source(97, 64, turn.degrees, turn.expand, window);
        // A tile outside the turned image needs nothing from the source, so it gets an empty view
        // rather than a part of it.
        const Image piece =
            binimg::rotate_inverse_window(r.empty() ? ConstImageView() : part(source, r), r.x, r.y,
                                          97, 64, turn.degrees, turn.expand, window);
        for (int i = 0; i < window.height; ++i) {
          // Row i of the tile goes to row y + i of the result, starting at column x. No two tiles
          // overlap, so nothing is overwritten.
          std::copy_n(piece.row(i), window.width, rebuilt.row(y + i) + x);
        }
      }
    }
    EXPECT_TRUE(same_window(whole, {0, 0, whole.width(), whole.height()}, rebuilt)) << turn.degrees;
  }
}

TEST(RotateWindow, Refusals) {
  const Image source(10, 8);
  // Gives the message with which a window is refused, for a crop of the 10 x 8 source. Only the
  // values under test need to be passed; 30 degrees is an angle that is accepted.
  const auto window = [&](PixelRect crop, PixelRect window, double degrees = 30) {
    return error_of([&] {
      binimg::rotate_inverse_window(part(source, crop), crop.x, crop.y, 10, 8, degrees, false,
                                    window);
    });
  };
  // Without expanding, the result has the source's size, so this one rectangle serves both as the
  // full crop and as the full window.
  const PixelRect all{0, 0, 10, 8};
  EXPECT_EQ(error_of([] { binimg::rotate_inverse_extent(-1, 8, 0, false); }),
            "rotate_inverse: the image size -1 x 8 is not valid");
  EXPECT_EQ(window(all, all, std::numeric_limits<double>::quiet_NaN()),
            "rotate_inverse: the angle is not finite");
  // At 45 degrees each side becomes 2 * 2000000000 * 0.7071, about 2828427124. That is more than a
  // 32-bit int holds, so the size must be worked out in a wider type for the check and the message
  // to be right.
  EXPECT_EQ(error_of([] { binimg::rotate_inverse_extent(2'000'000'000, 2'000'000'000, 45, true); }),
            "rotate_inverse: the turned image would be 2828427124 x 2828427124 pixels");
  // One case each for a negative place, a right edge at 9 + 2 = 11 of 10, a bottom edge at 7 + 2 =
  // 9 of 8, and a negative width.
  for (const PixelRect outside :
       {PixelRect{-1, 0, 2, 2}, {9, 0, 2, 2}, {0, 7, 1, 2}, {0, 0, -1, 1}}) {
    EXPECT_EQ(error_of([&] { binimg::rotate_inverse_source(10, 8, 30, false, outside); }),
              "rotate_inverse: the window at (" + std::to_string(outside.x) + ", " +
                  std::to_string(outside.y) + ") of " + std::to_string(outside.width) + " x " +
                  std::to_string(outside.height) + " is not inside the 10 x 8 result");
  }
  // A crop of 10 columns that starts at 1 would end at 11. It is refused for its place alone,
  // whatever the window needs.
  EXPECT_EQ(error_of([&] {
              binimg::rotate_inverse_window(source, 1, 0, 10, 8, 30, false, {0, 0, 2, 2});
            }),
            "rotate_inverse_window: the crop at (1, 0) of 10 x 8 is not inside the 10 x 8 source");
  // The whole result reads the whole source at 0 degrees; a crop one column short is refused.
  EXPECT_EQ(window({0, 0, 9, 8}, all, 0),
            "rotate_inverse_window: the window takes the source's pixels at (0, 0) of 10 x 8, "
            "which the crop at (0, 0) of 9 x 8 does not hold");
  // A window without pixels is no error as long as it lies inside the result; it gives an empty
  // image.
  EXPECT_TRUE(binimg::rotate_inverse_window(source, 0, 0, 10, 8, 30, false, {3, 3, 0, 0}).empty());
  // A source without columns gives the empty rectangle even when expanding: its height of 5 does
  // not live on in the extent.
  EXPECT_EQ(binimg::rotate_inverse_extent(0, 5, 30, true), PixelRect{});
}

}  // namespace
