// binimg::thin: worked cases checked by hand, agreement with the full-scan reference on random
// images in both connectivities, views with a stride (nothing written beside the view), images
// larger than 8192 and far from square, and the properties of the 8-connected form.
#include "binimg/thin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "e2e.h"
#include "rows.h"
#include "thin_reference.h"

namespace {

using binimg::Connectivity;
using binimg::ConstImageView;
using binimg::Image;
using binimg::ImageView;
using test_rows::Rows;

using test_rows::from_rows;
using test_rows::to_rows;

std::string pixels_of(ConstImageView image) {
  std::string pixels;
  for (int y = 0; y < image.height(); ++y) {
    pixels.append(reinterpret_cast<const char*>(image[y]), static_cast<std::size_t>(image.width()));
  }
  return pixels;
}

struct Worked {
  const char* name;
  Rows in;
  std::int64_t passes;
  Rows out;
};

// Worked cases, checked by hand: the result and the passes, the last deleting nothing.
TEST(Thin, GivesTheWorkedCases) {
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
    const Image out = binimg::thin(in, Connectivity::four);
    EXPECT_EQ(to_rows(out), c.out);
    EXPECT_EQ(to_rows(in), c.in) << "the source is left alone";
    Image in_place = in.clone();
    EXPECT_EQ(binimg::thin_in_place(in_place).passes, c.passes);
    EXPECT_EQ(to_rows(in_place), c.out);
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
  EXPECT_TRUE(binimg::thin(ConstImageView()).empty());
  EXPECT_EQ(binimg::thin_in_place(ImageView()).passes, 1);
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
    for (int round = 0; round < 324; ++round) {
      const int kind = round % 4;
      // Every third image wider than a word of 64 columns, or two.
      const int widest = round % 3 == 0 ? 150 : 50;
      // Last, four images of each width where a row's last word is one column, nearly full, full
      // or just over.
      constexpr int kEdgeWidths[] = {1, 63, 64, 65, 127, 129};
      const int width = round >= 300      ? kEdgeWidths[(round - 300) % 6]
                        : round % 10 == 8 ? 1
                                          : 1 + static_cast<int>(random() % widest);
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

// At 2000 columns a group holds 32 passes; bars 70 rows thick take about 36, so the passes go on
// past a group's end, where the candidates its last pass filled become the next group's.
TEST(Thin, GoesOnAcrossTheGroupsOfPasses) {
  Image in(2000, 90);
  for (int y = 8; y < 78; ++y) {
    for (int x = 10; x < 1990; ++x) {
      in[y][x] = (x / 400) % 2 == 0 || y < 30 ? 255 : 0;
    }
  }
  for (const Connectivity connectivity : {Connectivity::four, Connectivity::eight}) {
    std::int64_t passes = 0;
    const Image expected = binimg::reference::thin(in, connectivity, &passes);
    ASSERT_GT(passes, 33);
    Image out = in.clone();
    EXPECT_EQ(binimg::thin_in_place(out, connectivity).passes, passes);
    EXPECT_EQ(pixels_of(out), pixels_of(expected)) << static_cast<int>(connectivity);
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

// Components of the pixels that pass `inside`, neighbours 8 or 4 around, in the image framed by
// one row and column of `frame` all round (so the background outside counts as one hole's ground).
template <typename Inside>
int components(ConstImageView image, int neighbours, bool frame, Inside inside) {
  const int width = image.width() + 2, height = image.height() + 2;
  const auto in = [&](int x, int y) {
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
      return frame;
    }
    return inside(image[y - 1][x - 1]);
  };
  std::vector<char> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  int count = 0;
  for (int y0 = 0; y0 < height; ++y0) {
    for (int x0 = 0; x0 < width; ++x0) {
      if (seen[static_cast<std::size_t>(y0 * width + x0)] || !in(x0, y0)) {
        continue;
      }
      ++count;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<std::size_t>(y0 * width + x0)] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((neighbours == 4 && dx != 0 && dy != 0) || nx < 0 || ny < 0 || nx >= width ||
                ny >= height || seen[static_cast<std::size_t>(ny * width + nx)] || !in(nx, ny)) {
              continue;
            }
            seen[static_cast<std::size_t>(ny * width + nx)] = 1;
            stack.emplace_back(nx, ny);
          }
        }
      }
    }
  }
  return count;
}

int regions8(ConstImageView image) {
  return components(image, 8, false, [](std::uint8_t v) { return v == 255; });
}

// 4-connected components of the background, less the one outside.
int holes4(ConstImageView image) {
  return components(image, 4, true, [](std::uint8_t v) { return v != 255; }) - 1;
}

// Whether the foreground pixel (x, y) could go without changing the topology: a simple pixel,
// whose 3 x 3 window without it holds one 8-connected piece of foreground and one 4-connected
// piece of background 4-adjacent to it. Counted by flooding the window, independently of the
// connection number.
bool simple(ConstImageView image, int x, int y) {
  const auto fg = [&](int dx, int dy) {
    return image.contains(x + dx, y + dy) && image[y + dy][x + dx] == 255;
  };
  const auto count = [&](bool foreground, int neighbours) {
    bool seen[3][3] = {};
    seen[1][1] = true;
    int pieces = 0;
    for (int sy = -1; sy <= 1; ++sy) {
      for (int sx = -1; sx <= 1; ++sx) {
        // Background pieces count only from an edge neighbour (4-adjacent to the pixel).
        if (seen[sy + 1][sx + 1] || fg(sx, sy) != foreground ||
            (!foreground && sx != 0 && sy != 0)) {
          continue;
        }
        ++pieces;
        std::vector<std::pair<int, int>> stack{{sx, sy}};
        seen[sy + 1][sx + 1] = true;
        while (!stack.empty()) {
          const auto [cx, cy] = stack.back();
          stack.pop_back();
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = cx + dx, ny = cy + dy;
              if ((neighbours == 4 && dx != 0 && dy != 0) || nx < -1 || ny < -1 || nx > 1 ||
                  ny > 1 || seen[ny + 1][nx + 1] || fg(nx, ny) != foreground) {
                continue;
              }
              seen[ny + 1][nx + 1] = true;
              stack.emplace_back(nx, ny);
            }
          }
        }
      }
    }
    return pieces;
  };
  return count(true, 8) == 1 && count(false, 4) == 1;
}

// Lines one pixel wide: no foreground pixel beside background (an edge neighbour) that is not a
// line's end (two or more foreground neighbours) could go without changing the topology. A 2 x 2
// block may stay where lines meet, so "no 2 x 2 block" is not a property of this thinning.
int removable(ConstImageView image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image[y][x] != 255) {
        continue;
      }
      const auto fg = [&](int dx, int dy) {
        return image.contains(x + dx, y + dy) && image[y + dy][x + dx] == 255;
      };
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          neighbours += (dx != 0 || dy != 0) && fg(dx, dy);
        }
      }
      const bool border = !fg(1, 0) || !fg(-1, 0) || !fg(0, 1) || !fg(0, -1);
      count += border && neighbours >= 2 && simple(image, x, y);
    }
  }
  return count;
}

// Noise in blobs of `blob` pixels, then random strokes, blobs and holes.
Image random_binary(std::mt19937& random, int width, int height) {
  Image image = random_image(random, static_cast<int>(random() % 3), width, height);
  const int blob = 1 + static_cast<int>(random() % 4);
  const unsigned density = 2 + random() % 5;
  const std::uint32_t seed = random();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t h = seed ^ (static_cast<std::uint32_t>(y / blob) * 0x9e3779b9u) ^
                        (static_cast<std::uint32_t>(x / blob) * 0x85ebca6bu);
      h ^= h >> 15;
      h *= 0x2c1b3c6du;
      h ^= h >> 12;
      if (h % 10 < density) {
        image[y][x] = static_cast<std::uint8_t>(255 - image[y][x]);
      }
    }
  }
  return image;
}

TEST(ThinEight, KeepsRegionsAndHolesLeavesLinesOnePixelWideAndIsIdempotent) {
  std::mt19937 random(88);
  int staircases = 0;  // rounds whose 4-connected thinning leaves pixels that this one removes
  for (int round = 0; round < 300; ++round) {
    const int width = 1 + static_cast<int>(random() % 60);
    const int height = 1 + static_cast<int>(random() % 60);
    const Image in = random_binary(random, width, height);
    const Image out = binimg::thin(in, Connectivity::eight);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(regions8(out), regions8(in));
    EXPECT_EQ(holes4(out), holes4(in));
    EXPECT_EQ(removable(out), 0) << testing::PrintToString(to_rows(out));
    Image again = out.clone();
    EXPECT_EQ(binimg::thin_in_place(again, Connectivity::eight).passes, 1);
    EXPECT_EQ(pixels_of(again), pixels_of(out));
    staircases += removable(binimg::thin(in)) > 0;
  }
  EXPECT_GT(staircases, 0) << "the width test tells the two connectivities apart";
}
