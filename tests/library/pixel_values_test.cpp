// The passes that turn a picture of any non-zero values into 0/255 and back, held against the
// plain per-pixel rule on pictures of several bands, on 1 to 16 threads.
#include "binimg/pixel_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Pixel {
  int x, y;
  std::uint8_t value;
};

// A width x height picture inside rows `stride` apart, the bytes past each row's end set to 9,
// which no pass may read as a pixel or overwrite.
struct Padded {
  Padded(int w, int h, int pad) : width(w), height(h), stride(w + pad) {
    bytes.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = w; x < stride; ++x) {
        at(x, y) = 9;
      }
    }
  }
  std::uint8_t& at(int x, int y) {
    return bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                 static_cast<std::size_t>(x)];
  }
  binimg::ImageView view() { return {bytes.data(), width, height, stride}; }
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
};

TEST(NonzeroValues, FindsNoneOneOrSeveralOnEveryThreadCount) {
  struct Case {
    std::string name;
    int width, height;
    std::vector<Pixel> pixels;
    binimg::NonzeroValues expected;
  };
  // 4099 columns make bands of 63 rows: the 300 rows are five bands, the last one short.
  const std::vector<Case> cases = {
      {"all zero", 4099, 300, {}, {0, false}},
      {"one 255", 4099, 300, {{5, 7, 255}}, {255, false}},
      {"1s in the first and last pixels", 4099, 300, {{0, 0, 1}, {4098, 299, 1}}, {1, false}},
      {"a 2 in the last band only", 4099, 300, {{3, 1, 1}, {4098, 299, 2}}, {0, true}},
      {"two values in one row", 4099, 300, {{17, 150, 255}, {40, 150, 1}}, {0, true}},
      {"a second value first in a later band", 4099, 300, {{9, 200, 3}, {0, 10, 4}}, {0, true}},
      {"a single column", 1, 9, {{0, 8, 200}}, {200, false}},
      {"a single row", 37, 1, {{36, 0, 7}, {0, 0, 7}}, {7, false}},
  };
  for (const Case& c : cases) {
    Padded picture(c.width, c.height, 13);
    for (const Pixel p : c.pixels) {
      picture.at(p.x, p.y) = p.value;
    }
    for (const int threads : {1, 2, 5, 16}) {
      const binimg::NonzeroValues found =
          binimg::nonzero_values(picture.view(), binimg::Threads(threads));
      EXPECT_EQ(found.value, c.expected.value) << c.name << " on " << threads << " threads";
      EXPECT_EQ(found.several, c.expected.several) << c.name << " on " << threads << " threads";
    }
  }
  EXPECT_FALSE(binimg::nonzero_values(binimg::ConstImageView()).several);
}

TEST(SelectInto, MatchesThePixelRuleInPlaceAndApart) {
  std::mt19937 draw(3);
  for (const int width : {1, 15, 17, 4099}) {
    Padded source(width, 130, 5);
    for (int y = 0; y < source.height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Mostly 0 and 255, some other values, as a mask and a label image hold.
        const unsigned roll = draw() % 8;
        source.at(x, y) = roll < 3 ? 0 : roll < 6 ? 255 : static_cast<std::uint8_t>(draw());
      }
    }
    for (const int threads : {1, 3, 16}) {
      Padded target(width, 130, 3);
      binimg::select_into(source.view(), target.view(), 0, 0, 255, binimg::Threads(threads));
      Padded in_place = source;
      binimg::select_into(in_place.view(), in_place.view(), 255, 1, 0, binimg::Threads(threads));
      for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(target.at(x, y), source.at(x, y) != 0 ? 255 : 0) << x << ", " << y;
          ASSERT_EQ(in_place.at(x, y), source.at(x, y) == 255 ? 1 : 0) << x << ", " << y;
        }
        for (int x = width; x < target.stride; ++x) {
          ASSERT_EQ(target.at(x, y), 9) << "padding written at " << x << ", " << y;
        }
        for (int x = width; x < in_place.stride; ++x) {
          ASSERT_EQ(in_place.at(x, y), 9) << "padding changed at " << x << ", " << y;
        }
      }
    }
  }
}

TEST(SelectInto, RefusesAnotherSizeAndAnOverlapBeforeWriting) {
  Padded source(8, 4, 0);
  source.at(0, 0) = 255;
  Padded small(8, 3, 0);
  try {
    binimg::select_into(source.view(), small.view(), 0, 0, 255);
    ADD_FAILURE() << "a target of another size was taken";
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "select_into: target is 8 x 3, source 8 x 4");
  }
  // The same bytes one row down: neither the picture itself nor apart from it.
  const binimg::ImageView shifted(source.bytes.data() + 8, 8, 3, 8);
  const binimg::ImageView top(source.bytes.data(), 8, 3, 8);
  try {
    binimg::select_into(top, shifted, 0, 0, 255);
    ADD_FAILURE() << "an overlapping target was taken";
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "select_into: target overlaps the source");
  }
  EXPECT_EQ(source.at(0, 0), 255);
  EXPECT_EQ(source.at(0, 1), 0);
}

}  // namespace
