/*
 * Pins down the behaviour of images that own their pixels, of views over a caller's buffer, and of
 * the byte count for a given size and stride. Each test builds its own objects, so the tests share
 * no state and need no order. Indexing is [row][column] while at() takes x first, so the checks
 * use unequal coordinates that would expose a swap.
 */
#include "binimg/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binimg/version.h"

namespace {

TEST(Image, StartsZeroAndRowsAreWidthApart) {
  binimg::Image image(3, 2);
  ASSERT_EQ(image.width(), 3);
  ASSERT_EQ(image.height(), 2);
  EXPECT_EQ(image.stride(), 3);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image[y][x], 0);
    }
  }
  image[1][2] = 7;
  // Row 1 * stride 3 + column 2 = 5.
  EXPECT_EQ(image.data()[5], 7);
  const binimg::Image copy = image.clone();
  EXPECT_EQ(copy[1][2], 7);
  EXPECT_NE(copy.data(), image.data());
}

TEST(Image, RefusesSizesThatAreNotValidOrDoNotFit) {
  struct Size {
    int width, height;
  };
  for (const Size s : {Size{0, 1}, Size{1, 0}, Size{-1, 5}, Size{5, INT_MIN}}) {
    EXPECT_THROW(binimg::Image(s.width, s.height), binimg::Error) << s.width << " x " << s.height;
  }
  // The stride is the third argument; multiplied by this many rows it exceeds size_t, so the count
  // must throw rather than wrap.
  EXPECT_THROW(
      binimg::checked_image_bytes(INT_MAX, INT_MAX, std::numeric_limits<std::ptrdiff_t>::max()),
      binimg::Error);
  // The last row carries no padding: 2 * 10 + 4 = 24, not 30.
  EXPECT_EQ(binimg::checked_image_bytes(4, 3, 10), 24u);
}

TEST(Image, MemoryThatCannotBeHadIsBadAlloc) {
  // 2^31 x 2^31 bytes fits in size_t on 64 bits but no machine has it.
  EXPECT_THROW(binimg::Image(INT_MAX, INT_MAX), std::bad_alloc);
}

TEST(ImageView, WrapsAStridedBufferWithoutCopying) {
  std::vector<std::uint8_t> buffer(5 * 3, 1);
  // Width 4 with stride 5 leaves one padding byte per row.
  const binimg::ImageView view(buffer.data(), 4, 3, 5);
  view[2][3] = 9;
  EXPECT_EQ(buffer[2 * 5 + 3], 9);
  const binimg::ConstImageView read = view;
  EXPECT_EQ(read.at(3, 2), 9);
  EXPECT_TRUE(read.contains(3, 2));
  EXPECT_FALSE(read.contains(4, 2));
  const binimg::Image copy = binimg::Image::copy_of(view);
  // The copy drops the padding, so its stride shrinks from 5 to 4.
  EXPECT_EQ(copy.stride(), 4);
  EXPECT_EQ(copy[2][3], 9);
}

TEST(ImageView, RefusesStridesSizesAndMissingPixels) {
  std::vector<std::uint8_t> buffer(16);
  // Stride 3 is below width 4, so rows would overlap.
  EXPECT_THROW(binimg::ImageView(buffer.data(), 4, 2, 3), binimg::Error);
  EXPECT_THROW(binimg::ImageView(buffer.data(), -1, 2, 4), binimg::Error);
  EXPECT_THROW(binimg::ImageView(nullptr, 2, 2, 2), binimg::Error);
  EXPECT_THROW(binimg::ConstImageView(nullptr, 2, 2, 2), binimg::Error);
  // Null is accepted here because a 0 x 0 view has no pixels to reach.
  EXPECT_NO_THROW(binimg::ImageView(nullptr, 0, 0, 0));
  EXPECT_TRUE(binimg::ImageView().empty());
  EXPECT_TRUE(binimg::Image().view().empty());
}

TEST(Version, TheLibraryRunsWithTheVersionOfItsHeaders) {
  EXPECT_STREQ(binimg::version(), BINIMG_VERSION);
  EXPECT_EQ(std::to_string(BINIMG_VERSION_MAJOR) + "." + std::to_string(BINIMG_VERSION_MINOR) +
                "." + std::to_string(BINIMG_VERSION_PATCH),
            BINIMG_VERSION);
}

}  // namespace
