// binimg::thin: skeletonize's worked cases against the program's own output, agreement with the
// full-scan reference on random images in both connectivities, views with a stride (nothing
// written beside the view), images larger than 8192 and far from square, and the properties of
// the 8-connected form.
#include "binimg/thin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"
#include "thin_reference.h"

namespace {

using binimg::Connectivity;
using binimg::ConstImageView;
using binimg::Image;
using binimg::ImageView;
using Rows = std::vector<std::string>;

// '1' is 255, '0' is 0, 'm' the mark 128, 'g' a grey 100.
Image from_rows(const Rows& rows) {
  Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const char ch = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      image[y][x] = ch == '1' ? 255 : ch == 'm' ? 128 : ch == 'g' ? 100 : 0;
    }
  }
  return image;
}

Rows to_rows(ConstImageView image) {
  Rows rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      const std::uint8_t v = image[y][x];
      row += v == 255 ? '1' : v == 0 ? '0' : v == 128 ? 'm' : v == 100 ? 'g' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::string pixels_of(ConstImageView image) {
  std::string pixels;
  for (int y = 0; y < image.height(); ++y) {
    pixels.append(reinterpret_cast<const char*>(image[y]), static_cast<std::size_t>(image.width()));
  }
  return pixels;
}

// Hears the passes.
struct Passes : binimg::ThinObserver {
  std::vector<std::int64_t> heard;
  void on_pass(std::int64_t pass) override { heard.push_back(pass); }
};

struct Worked {
  const char* name;
  Rows in;
  std::int64_t passes;
  Rows out;
};

// skeletonize's worked cases: the library's result, the pass count, and Thinning.pgm byte for
// byte from the program on the same image.
TEST(Thin, GivesSkeletonizesWorkedCases) {
  const Worked cases[] = {
      {"all black", {"000", "000", "000"}, 1, {"000", "000", "000"}},
      {"single pixel stays", {"000", "010", "000"}, 1, {"000", "010", "000"}},
      {"2x2 block keeps its lower row",
       {"0000", "0110", "0110", "0000"},
       2,
       {"0000", "0000", "0110", "0000"}},
      {"3x3 block keeps its middle row",
       {"00000", "01110", "01110", "01110", "00000"},
       2,
       {"00000", "00000", "01110", "00000", "00000"}},
      {"lines and outlines stay",
       {"0000000", "0111110", "0100010", "0100010", "0111110", "0000000", "1111111"},
       1,
       {"0000000", "0111110", "0100010", "0100010", "0111110", "0000000", "1111111"}},
      {"diagonal stroke two wide",
       {"000000000", "011000000", "001100000", "000110000", "000011000", "000001100", "000000110",
        "000000000"},
       6,
       {"000000000", "000000000", "000000000", "000010000", "000010000", "000000000", "000000000",
        "000000000"}},
      {"border counts as background",
       {"1111", "1111", "1111", "1111"},
       4,
       {"0000", "0010", "0010", "0010"}},
      {"grey is kept and counts as background",
       {"00000", "0g110", "00000"},
       1,
       {"00000", "0g110", "00000"}},
      {"an input mark goes with the first pass's marks",
       {"00000", "01110", "01110", "0m000"},
       2,
       {"00000", "00000", "01110", "00000"}},
      {"an input mark stays when nothing goes",
       {"0000", "0m10", "0000"},
       1,
       {"0000", "0m10", "0000"}},
      {"one row", {"11111"}, 1, {"11111"}},
  };
  for (const Worked& c : cases) {
    SCOPED_TRACE(c.name);
    const Image in = from_rows(c.in);
    Passes passes;
    const Image out = binimg::thin(in, Connectivity::four, &passes);
    EXPECT_EQ(to_rows(out), c.out);
    EXPECT_EQ(to_rows(in), c.in) << "the source is left alone";
    ASSERT_EQ(static_cast<std::int64_t>(passes.heard.size()), c.passes);
    for (std::size_t i = 0; i < passes.heard.size(); ++i) {
      EXPECT_EQ(passes.heard[i], static_cast<std::int64_t>(i + 1));
    }

    e2e::Scratch scratch;
    scratch.write("in.pgm", e2e::pgm(in.width(), in.height(), pixels_of(in)));
    ASSERT_EQ(e2e::run("skeletonize", {"in.pgm"}, "", scratch.path()).status, 0);
    EXPECT_EQ(scratch.read("Thinning.pgm"), e2e::pgm(out.width(), out.height(), pixels_of(out)));
  }
}

TEST(Thin, ReportsPassesDeletionsAndVisits) {
  Image image = from_rows({"0000", "0110", "0110", "0000"});
  const binimg::ThinResult result = binimg::thin_in_place(image);
  EXPECT_EQ(result.passes, 2);
  EXPECT_EQ(result.deleted, 2);
  EXPECT_GE(result.visits, 4) << "every foreground pixel is visited in the first pass";
}

TEST(Thin, EmptyImagesTakeOnePass) {
  Passes passes;
  const Image out = binimg::thin(ConstImageView(), Connectivity::four, &passes);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(passes.heard, std::vector<std::int64_t>{1});
  std::uint8_t pixel = 255;
  EXPECT_EQ(binimg::thin_in_place(ImageView(&pixel, 0, 5, 1)).passes, 1);
  EXPECT_EQ(pixel, 255);
}

TEST(ConnectionNumber, CountsTheRingOrItsComplement) {
  struct {
    const char* name;
    int b[9];
    int four, eight;
  } const cases[] = {
      {"no neighbour", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
      {"end of a line", {1, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
      {"middle of a line", {1, 1, 0, 0, 0, 1, 0, 0, 0}, 2, 2},
      {"interior", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
      {"a cross", {1, 1, 0, 1, 0, 1, 0, 1, 0}, 4, 0},
      {"marked counts as present", {1, -1, 0, 0, 0, 1, 0, 0, 0}, 2, 2},
      {"a corner neighbour alone", {0, 0, 1, 0, 0, 0, 0, 0, 0}, 0, 1},
      {"two corners", {1, 0, 1, 0, 0, 0, 1, 0, 0}, 0, 2},
      {"b0 is ignored", {7, 1, 1, 1, 0, 0, 0, 0, 0}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(binimg::connection_number(c.b), c.four);
    EXPECT_EQ(binimg::connection_number(c.b, Connectivity::eight), c.eight);
  }
}

// Random images of strokes and blobs over a background, or holes in a foreground; `kind` 3 adds
// greys and marks.
Image random_image(std::mt19937& random, int kind, int width, int height) {
  Image image(width, height);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::uint8_t ground = kind == 2 ? 255 : 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = ground;
    }
  }
  for (int shape = 0; shape < 6; ++shape) {
    const int r0 = pick(height), c0 = pick(width);
    const int radius = kind == 1 ? pick(2) : 1 + pick(8);
    const int length = 1 + pick(24);
    for (int step = 0; step < length; ++step) {
      const int rc = r0 + (kind == 1 ? step : 0), cc = c0 + step * (shape % 3 - 1);
      for (int r = rc - radius; r <= rc + radius; ++r) {
        for (int c = cc - radius; c <= cc + radius; ++c) {
          if (r >= 0 && r < height && c >= 0 && c < width) {
            image[r][c] = static_cast<std::uint8_t>(255 - ground);
          }
        }
      }
    }
  }
  if (kind == 3) {
    for (int i = 0; i < 6; ++i) {
      image[pick(height)][pick(width)] = i % 2 ? 128 : 77;
    }
  }
  return image;
}

TEST(Thin, MatchesTheFullScanInBothConnectivities) {
  std::mt19937 random(13);
  for (const Connectivity connectivity : {Connectivity::four, Connectivity::eight}) {
    for (int round = 0; round < 300; ++round) {
      const int kind = round % 4;
      const int width = round % 10 == 8 ? 1 : 1 + static_cast<int>(random() % 50);
      const int height = round % 10 == 9 ? 1 : 1 + static_cast<int>(random() % 50);
      const Image in = random_image(random, kind, width, height);
      std::int64_t passes = 0;
      const Image expected = binimg::reference::thin(in, connectivity, &passes);
      Image out = in.clone();
      const binimg::ThinResult result = binimg::thin_in_place(out, connectivity);
      ASSERT_EQ(to_rows(out), to_rows(expected))
          << "connectivity " << static_cast<int>(connectivity) << " round " << round;
      ASSERT_EQ(result.passes, passes);
    }
  }
}

// A view inside a larger buffer: the thinning reads and writes the view's pixels only.
TEST(Thin, WorksInAViewWithAStride) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 40);
    const Image in = random_image(random, round % 4, width, height);
    const std::ptrdiff_t stride = width + 1 + static_cast<std::ptrdiff_t>(random() % 9);
    constexpr std::uint8_t kBeside = 255;  // foreground beside the view must not join in
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride * (height + 2)), kBeside);
    const ImageView view(buffer.data() + stride, width, height, stride);
    for (int y = 0; y < height; ++y) {
      std::copy(in[y], in[y] + width, view[y]);
    }
    binimg::thin_in_place(view);
    ASSERT_EQ(to_rows(view), to_rows(binimg::reference::thin(in))) << "round " << round;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(buffer.size()); ++i) {
      const std::ptrdiff_t y = i / stride - 1, x = i % stride;
      if (y < 0 || y >= height || x >= width) {
        ASSERT_EQ(buffer[static_cast<std::size_t>(i)], kBeside) << "byte " << i << " beside";
      }
    }
  }
}

// Blobs and strokes across a side beyond 8192, both ways round.
TEST(Thin, ThinsImagesLargerThan8192AndFarFromSquare) {
  std::mt19937 random(8192);
  for (const auto& [width, height] : {std::pair{9001, 37}, std::pair{29, 8500}}) {
    Image in(width, height);
    for (int shape = 0; shape < 60; ++shape) {
      const int x0 = static_cast<int>(random() % static_cast<unsigned>(width));
      const int y0 = static_cast<int>(random() % static_cast<unsigned>(height));
      const int w = 1 + static_cast<int>(random() % 300), h = 1 + static_cast<int>(random() % 30);
      for (int y = y0; y < std::min(height, y0 + (width > height ? h : w)); ++y) {
        for (int x = x0; x < std::min(width, x0 + (width > height ? w : h)); ++x) {
          in[y][x] = 255;
        }
      }
    }
    std::int64_t passes = 0;
    const Image expected = binimg::reference::thin(in, Connectivity::four, &passes);
    Image out = in.clone();
    EXPECT_EQ(binimg::thin_in_place(out).passes, passes);
    EXPECT_EQ(pixels_of(out), pixels_of(expected)) << width << " x " << height;
  }
}

}  // namespace
