// binimg::rotate and its filters: rotator's worked cases, agreement with the plain reference on
// random images at any angle, the fast mapping against the plain one, views with a stride
// (nothing written beside the target), images larger than 8192 and far from square, and the
// refusals.
#include "binimg/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rotate_internal.h"
#include "rotate_reference.h"
#include "rows.h"

namespace {

using binimg::ConstImageView;
using binimg::Image;
using binimg::ImageView;
using test_rows::Rows;

constexpr double kInf = std::numeric_limits<double>::infinity();
// No finite cosine exists for an infinite or NaN angle. The tables below expect a black image for
// these rather than an error.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

using test_rows::from_rows;
using test_rows::to_rows;

// Sizes are compared first, so the loops index both views within their bounds. Pixels are then
// read row by row through each view's own stride, so a packed image can be compared with a framed
// one; two empty views of equal size count as the same.
bool same_pixels(ConstImageView a, ConstImageView b) {
  if (a.width() != b.width() || a.height() != b.height()) {
    return false;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a[y][x] != b[y][x]) {
        return false;
      }
    }
  }
  return true;
}

// Mostly 0 and 255 in square blobs of `blob` pixels, now and then a grey that the mapping skips.
Image random_image(std::mt19937& random, int width, int height, int blob = 1) {
  // One draw per image, whatever its size. The pixels are hashed from this seed and their block's
  // coordinates, so the sizes and angles drawn afterwards do not depend on how many pixels came
  // before.
  const std::uint32_t seed = random();
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division gives all pixels of a block the same hash: with blob 3, columns 0 to 2
      // all use 0 and columns 3 to 5 use 1.
      std::uint32_t h = seed ^ (static_cast<std::uint32_t>(y / blob) * 0x9e3779b9u) ^
                        (static_cast<std::uint32_t>(x / blob) * 0x85ebca6bu);
      h ^= h >> 15;
      h *= 0x2c1b3c6du;
      h ^= h >> 12;
      const std::uint32_t v = h % 10;
      // Of the ten remainders, 0 to 4 give white, 9 gives the grey and 5 to 8 give black, so about
      // half the blocks are white and a tenth are grey.
      image[y][x] = v < 5 ? 255 : v == 9 ? 100 : 0;
    }
  }
  return image;
}

struct Worked {
  const char* name;
  double degrees;
  Rows in, out;
};

// rotator's own worked cases, image.pgm byte for byte.
TEST(Rotate, GivesRotatorsWorkedCases) {
  const Rows white7(7, "1111111");
  const Rows white5(5, "11111");
  const Rows block5 = {"00000", "01110", "01110", "01110", "00000"};
  const Rows plus5 = {"00000", "00100", "01110", "00100", "00000"};
  const Rows black5(5, "00000");
  const Worked cases[] = {
      // Border pixels are not mapped; (3,5) has no white neighbour; (3,2) has eight; the grey
      // (4,4) writes nothing and its three white neighbours do not fill it.
      {"0 degrees",
       0,
       {"1000001", "0000000", "0111000", "0101010", "0111g00", "0000000", "1111111"},
       {"0000000", "0000000", "0111000", "0111000", "0111000", "0000000", "0000000"}},
      // The shortened pi leaves cos about +4e-13: near-whole offsets truncate toward the centre.
      {"90 all white",
       90,
       white7,
       {"0000000", "0011100", "0111110", "0111110", "0111110", "0011100", "0000000"}},
      {"90 collision, column 4 black wins",
       90,
       {"0000000", "0001010", "0000010", "0000000", "0000000", "0000000", "0000000"},
       {"0000000", "0000000", "0000000", "0000000", "0000110", "0000000", "0000000"}},
      {"90 collision, column 4 white wins",
       90,
       {"0000000", "0000110", "0000010", "0000000", "0000000", "0000000", "0000000"},
       {"0000000", "0000000", "0000000", "0000010", "0000110", "0000000", "0000000"}},
      {"90 a grey column 4 writes nothing",
       90,
       {"0000000", "0001g10", "0000010", "0000000", "0000000", "0000000", "0000000"},
       {"0000000", "0000000", "0000000", "0000010", "0000110", "0000000", "0000000"}},
      {"90 right of the centre goes below it",
       90,
       {"0000000", "0000000", "0000000", "0001100", "0000g00", "0000000", "0000000"},
       {"0000000", "0000000", "0000000", "0001000", "0001000", "0000000", "0000000"}},
      {"45", 45, white5, plus5},
      {"-90", -90, white5, plus5},
      {"30", 30, white5, plus5},
      {"0 keeps the interior", 0, white5, block5},
      {"inf", kInf, white5, black5},
      {"-inf", -kInf, white5, black5},
      {"nan", kNan, white5, black5},
      {"1x1", 0, {"1"}, {"0"}},
      {"1 wide", 0, {"1", "1", "1", "1"}, {"0", "0", "0", "0"}},
      {"2 wide", 0, {"11", "11", "11", "11"}, {"00", "00", "00", "00"}},
      // No white to stop a search for one short of the image's end.
      {"1 wide black", 30, {"0", "0", "0", "0"}, {"0", "0", "0", "0"}},
      {"2 wide black", 30, {"00", "00", "00", "00"}, {"00", "00", "00", "00"}},
      {"1 high", 90, {"1111"}, {"0000"}},
      {"2 high", 90, {"1111", "1111"}, {"0000", "0000"}},
      {"2x2 at 45", 45, {"11", "11"}, {"00", "00"}},
  };
  for (const Worked& c : cases) {
    SCOPED_TRACE(c.name);
    const Image source = from_rows(c.in);
    // A separate copy taken before the call; comparing the source with itself afterwards would
    // prove nothing.
    const Image before = source.clone();
    // Comparing rows of characters rather than pixels lets a failure print both pictures.
    EXPECT_EQ(to_rows(binimg::rotate(source, c.degrees)), c.out);
    EXPECT_TRUE(same_pixels(source, before)) << "the source is only read";
  }
}

// Quarter turns, angles too small to move a pixel, angles far beyond one turn and the non-finite
// ones. The tests step through this list by round number, so a new angle is picked up without
// other changes.
const double kAngles[] = {0,    90,     -90, 180,   270,    30,   45,    7.5,  -33.3,    359.9,
                          1e-9, 1e-300, 1e9, 1e300, -1e300, kInf, -kInf, kNan, 12345.678};

TEST(Rotate, AgreesWithTheReferenceOnRandomImages) {
  // The seed is fixed, so a failing round comes back with the same size, angle and pixels on the
  // next run.
  std::mt19937 random(13);
  for (int round = 0; round < 400; ++round) {
    // Sizes run from 1 to 40, so images of one or two columns or rows, which have no interior to
    // map, turn up among the others.
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 40);
    // Even rounds step through the listed angles: rounds 0, 2 and 4 take 0, 90 and -90, and round
    // 38 starts the 19 angles again. With 200 even rounds each angle is met at least ten times,
    // each time with another image. Odd rounds draw an angle of up to two turns either way.
    const double degrees = round % 2 == 0
                               ? kAngles[static_cast<std::size_t>(round / 2) % std::size(kAngles)]
                               : std::uniform_real_distribution<double>(-720, 720)(random);
    const Image source = random_image(random, width, height, 1 + round % 3);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(degrees));
    // Stops at the first difference, since hundreds of further rounds would mostly repeat the same
    // failure.
    ASSERT_TRUE(
        same_pixels(binimg::rotate(source, degrees), binimg::reference::rotate(source, degrees)));
  }
}

// The tiled mapping against the pixel-by-pixel one, before the clean-up that could hide a
// difference: sizes around the tiles', angles where offsets fall just short of whole numbers.
TEST(MapForward, TiledGivesThePlainMappingsPixels) {
  std::mt19937 random(90);
  // Besides the quarter turns, 26.565051177 and 63.43494882 degrees are the directions of slope
  // 1/2 and 2, where many offsets come out very close to whole numbers. A small difference in
  // rounding between the two mappings would show there first.
  const double extra[] = {90, -90, 180, -180, 270, 0.001, 26.565051177, 63.43494882, 135, 30};
  for (int round = 0; round < 120; ++round) {
    // At least 3 each way, so there is an interior to map. One round in four may be up to 1202
    // columns wide, the others up to 302.
    const int width = 3 + static_cast<int>(random() % (round % 4 == 0 ? 1200 : 300));
    const int height = 3 + static_cast<int>(random() % 300);
    // The rounds take turns: the list above, then kAngles, then a random angle. Dividing by 3
    // moves each list on by one entry every third round.
    const double degrees =
        round % 3 == 0   ? extra[static_cast<std::size_t>(round / 3) % std::size(extra)]
        : round % 3 == 1 ? kAngles[static_cast<std::size_t>(round / 3) % std::size(kAngles)]
                         : std::uniform_real_distribution<double>(-360, 360)(random);
    // The mappings take a cosine and a sine, so the test works them out itself. This shortened pi
    // matters: at 90 degrees it gives a cosine of about +4e-13, which pushes offsets just off
    // whole numbers, where a full pi would leave about 6e-17.
    const double rad = (degrees / 180.0) * 3.141592653589;
    // An infinite or NaN angle has no cosine to pass on. The huge finite angles such as 1e300 do
    // go through.
    if (!std::isfinite(std::cos(rad))) {
      continue;
    }
    const Image source = random_image(random, width, height, 1 + round % 4);
    Image fast(width, height);
    Image plain(width, height);
    binimg::map_forward(source, std::cos(rad), std::sin(rad), fast);
    // Both mappings get the same cosine and sine, so a difference can come only from the order or
    // the way in which they treat the pixels.
    binimg::map_forward_plain(source, std::cos(rad), std::sin(rad), plain);
    ASSERT_TRUE(same_pixels(fast, plain))
        << width << "x" << height << " at " << degrees << " degrees";
  }
}

// The fast mapping passes over black pixels with no white within two rows and columns, kept as a
// bit for eight columns: on sparse whites the black pixels beside them must still overwrite the
// whites they collide with, across the edges of the groups of eight and of the words of 64 groups
// (columns 511 and 512), where most whites here lie; a grey beside some of them writes nothing.
TEST(MapForward, SparseWhitesGiveThePlainMappingsPixels) {
  std::mt19937 random(31);
  // 512 columns are 64 groups of eight, so 511, 512 and 513 end just before, at and after the edge
  // of a word. 1031 is 2 * 512 + 7, which leaves a last group of seven columns in a third word; 9
  // leaves one column in its second group, and 3 is the narrowest image with an interior.
  const int widths[] = {3, 9, 511, 512, 513, 577, 1031};
  const double angles[] = {90, 30, -45, 26.565051177, 135, 0.001, 200};
  for (const int width : widths) {
    for (const double degrees : angles) {
      const int height = 3 + static_cast<int>(random() % 200);
      Image source(width, height);
      // About one white for every 40 pixels. The added 1 gives even a 3 x 3 image a white, as 9 /
      // 40 is 0.
      for (int i = 0; i < width * height / 40 + 1; ++i) {
        int x = static_cast<int>(random() % static_cast<unsigned>(width));
        if (i % 4 != 0) {
          // Moves a column to the first or last of its group of eight: column 20 becomes 16 when i
          // % 4 is 1 and 23 when it is 2.
          x = (i % 4 == 1 ? x / 8 * 8 : i % 4 == 2 ? x / 8 * 8 + 7 : 511 + static_cast<int>(i % 2));
          // The last column of a group can lie beyond the image: with width 9, column 8 would move
          // to 15 and is brought back to 8.
          x = std::min(x, width - 1);
        }
        const int y = static_cast<int>(random() % static_cast<unsigned>(height));
        source[y][x] = 255;
        // Every third white gets a neighbour on its right, white for even i and grey for odd: i =
        // 0 and 6 make a white pair, i = 3 and 9 a white beside a grey.
        if (i % 3 == 0 && x + 1 < width) {
          source[y][x + 1] = i % 2 == 0 ? 255 : 100;
        }
      }
      const double rad = (degrees / 180.0) * 3.141592653589;
      Image fast(width, height);
      Image plain(width, height);
      binimg::map_forward(source, std::cos(rad), std::sin(rad), fast);
      binimg::map_forward_plain(source, std::cos(rad), std::sin(rad), plain);
      ASSERT_TRUE(same_pixels(fast, plain))
          << width << "x" << height << " at " << degrees << " degrees";
    }
  }
}

// A width x height image at (left, top) of a larger buffer, the rest a sentinel.
struct Framed {
  // Differs from the values these tests put in their pictures (0, 100 and 255) and from the 200 a
  // target is filled with, so a picture value written into the frame is noticed.
  static constexpr std::uint8_t kSentinel = 77;
  // Three columns to the left and two rows above; the margin of five is to the right and below.
  // Unequal sides keep a mix-up of x and y from cancelling out.
  static constexpr int kLeft = 3, kTop = 2, kMargin = 5;
  int width, height;
  // Declared before the buffer, because members are initialized in the order of their declaration
  // and the buffer's size is worked out from it. For a 4 x 2 image the stride is 12 and the buffer
  // holds 12 * 9 = 108 bytes.
  std::ptrdiff_t stride;
  std::vector<std::uint8_t> buffer;

  Framed(int w, int h)
      : width(w),
        height(h),
        stride(w + kLeft + kMargin),
        buffer(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h + kTop + kMargin),
               kSentinel) {}
  // The view points into the buffer, so it holds only while this object lives. In the 4 x 2
  // example its first pixel is byte 2 * 12 + 3 = 27.
  ImageView view() {
    return ImageView(&buffer[static_cast<std::size_t>(kTop * stride + kLeft)], width, height,
                     stride);
  }
  bool frame_kept() const {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      // Turns a buffer index back into image coordinates. The index is made signed before the
      // subtraction, because the frame above and to the left must come out negative: with stride
      // 12, byte 27 is (0, 0) and byte 0 is (-3, -2).
      const auto y = static_cast<std::ptrdiff_t>(i) / stride - kTop;
      const auto x = static_cast<std::ptrdiff_t>(i) % stride - kLeft;
      const bool inside = y >= 0 && y < height && x >= 0 && x < width;
      if (!inside && buffer[i] != kSentinel) {
        return false;
      }
    }
    return true;
  }
};

TEST(Rotate, ReadsAndWritesViewsWithAStride) {
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    const int width = 1 + static_cast<int>(random() % 160);
    const int height = 1 + static_cast<int>(random() % 160);
    // Sixty rounds go through the 19 angles a little more than three times, with a new size each
    // time.
    const double degrees = kAngles[static_cast<std::size_t>(round) % std::size(kAngles)];
    const Image plain = random_image(random, width, height);
    Framed source(width, height);
    Framed target(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        source.view()[y][x] = plain[y][x];
        target.view()[y][x] = 200;  // anything: every pixel is written
      }
    }
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(degrees));
    binimg::rotate_into(source.view(), target.view(), degrees);
    // The expected picture comes from the plain image, not from the framed view, so a stride
    // misread by rotate_into cannot affect both sides alike.
    EXPECT_TRUE(same_pixels(target.view(), binimg::reference::rotate(plain, degrees)));
    EXPECT_TRUE(target.frame_kept()) << "written beside the target";
    EXPECT_TRUE(source.frame_kept());
    EXPECT_TRUE(same_pixels(source.view(), plain)) << "the source is only read";
  }
}

TEST(Rotate, TurnsImagesLargerThan8192AndFarFromSquare) {
  struct Size {
    int width, height;
    double degrees;
  };
  std::mt19937 random(8192);
  // 9000 x 5 and 5 x 9000 put the long side each way, and 12000 x 3 has a single row that is not
  // border. In the images of 3 or 5 rows the blobs of six pixels fill the whole height.
  for (const Size s : {Size{9000, 5, 0.5}, Size{5, 9000, -0.5}, Size{8300, 64, 30},
                       Size{64, 8300, 90}, Size{12000, 3, 0}, Size{3000, 700, 123.4}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const Image source = random_image(random, s.width, s.height, 6);
    EXPECT_TRUE(same_pixels(binimg::rotate(source, s.degrees),
                            binimg::reference::rotate(source, s.degrees)));
  }
}

TEST(Rotate, RefusesATargetOfAnotherSizeOrOverlappingTheSource) {
  Image source = from_rows({"111", "111", "111"});
  Image small(3, 2);
  EXPECT_THROW(binimg::rotate_into(source, small, 0), binimg::Error);
  // The sizes agree here, so only the overlap can be the reason to refuse.
  EXPECT_THROW(binimg::rotate_into(source, source, 0), binimg::Error);
  // A target that shares only the source's last row.
  std::vector<std::uint8_t> buffer(15, 255);
  // The upper view covers bytes 0 to 8 and the lower one bytes 6 to 14. They start at different
  // addresses and share only bytes 6 to 8, so comparing the first pixels' addresses would not find
  // the overlap.
  const ConstImageView upper(buffer.data(), 3, 3, 3);
  const ImageView lower(buffer.data() + 6, 3, 3, 3);
  EXPECT_THROW(binimg::rotate_into(upper, lower, 0), binimg::Error);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(15, 255)) << "nothing written before refusing";
  // fill_holes_into keeps the same two rules: a target of equal size, and no shared memory, since
  // it has to count neighbours in the picture as it was.
  EXPECT_THROW(binimg::fill_holes_into(source, small), binimg::Error);
  EXPECT_THROW(binimg::fill_holes_into(source, source.view()), binimg::Error);
}

// A picture before and after one filter, shared by the two tests below.
struct FilterCase {
  const char* name;
  Rows in, out;
};

TEST(RemoveIsolatedPixels, TakesAnyNonZeroNeighbourAsCompany) {
  // Only a white pixel is taken away, and only when all its neighbours are 0: a grey one keeps it,
  // and a lone grey stays. Pixels on the border count just the neighbours inside the image, three
  // for a corner.
  const FilterCase cases[] = {
      {"corner alone", {"100", "000", "000"}, {"000", "000", "000"}},
      {"edge alone", {"000", "001", "000"}, {"000", "000", "000"}},
      {"diagonal neighbours keep each other", {"000", "001", "010"}, {"000", "001", "010"}},
      {"a grey neighbour keeps a white pixel", {"000", "01g", "000"}, {"000", "01g", "000"}},
      {"a lone grey stays", {"000", "0g0", "000"}, {"000", "0g0", "000"}},
      {"single pixel", {"1"}, {"0"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = from_rows(c.in);
    // Working in place does not change the outcome: a pixel that is removed had no neighbour, so
    // no other pixel loses its company.
    binimg::remove_isolated_pixels_in_place(image);
    EXPECT_EQ(to_rows(image), c.out);
  }
}

TEST(FillHoles, CountsOnlyWhiteNeighboursOfThePictureBefore) {
  // A black pixel is filled when at least four neighbours are white. In the third case (1, 1) has
  // six and is filled; (1, 2) has three in the old picture and would reach four only if the new
  // (1, 1) counted, so it stays black.
  const FilterCase cases[] = {
      {"top edge with four", {"01010", "01100"}, {"01110", "01100"}},
      {"top edge with three", {"01010", "01000"}, {"01010", "01000"}},
      {"filled pixels do not count", {"111", "101", "100"}, {"111", "111", "100"}},
      {"a grey neighbour is not white", {"111", "00g", "000"}, {"111", "00g", "000"}},
      {"a grey pixel is not filled", {"111", "1g1", "111"}, {"111", "1g1", "111"}},
      {"a corner never reaches four", {"01", "11"}, {"01", "11"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image source = from_rows(c.in);
    // The two forms start from the same picture and must give the same result, one over its own
    // input and one into a framed target.
    Image in_place = source.clone();
    binimg::fill_holes_in_place(in_place);
    EXPECT_EQ(to_rows(in_place), c.out);
    Framed target(source.width(), source.height());
    binimg::fill_holes_into(source, target.view());
    EXPECT_EQ(to_rows(target.view()), c.out);
    EXPECT_TRUE(target.frame_kept());
    EXPECT_EQ(to_rows(source), c.in) << "the source is only read";
  }
}

}  // namespace
