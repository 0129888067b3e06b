// binimg thin, label, rotate and hough against skeletonize, labeler, rotator, houghplane and
// linedraw: on the same binary images, the same output files byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Binary pictures of several sizes and densities, and a few shapes with lines and holes.
std::vector<std::string> pictures() {
  std::vector<std::string> files;
  std::mt19937 random(99);
  for (int i = 0; i < 24; ++i) {
    const int width = 1 + static_cast<int>(random() % 48);
    const int height = 1 + static_cast<int>(random() % 40);
    const unsigned density = 1 + random() % 9;  // in tenths
    std::string pixels(static_cast<std::size_t>(width * height), '\0');
    for (char& p : pixels) {
      p = random() % 10 < density ? '\xff' : '\0';
    }
    files.push_back(e2e::pgm(width, height, pixels));
  }
  files.push_back(e2e::pgm_rows({"0000000000", "0111111110", "0111111110", "0110000110",
                                 "0111111110", "0111111110", "0000000000"}));
  files.push_back(e2e::pgm_rows({"1111111111111", "1111111111111", "1111111111111"}));
  files.push_back(e2e::pgm_rows(
      {"1000000001", "0100000010", "0011111100", "0011111100", "0100000010", "1000000001"}));
  return files;
}

// The program in one folder and binimg in another, on the same picture: the same output bytes.
void agree(const std::string& picture, const std::string& program,
           const std::vector<std::string>& program_args, const std::string& program_output,
           const std::vector<std::string>& binimg_args) {
  const e2e::Scratch own;
  const e2e::Scratch ours;
  own.write("in.pgm", picture);
  ours.write("in.pgm", picture);
  const e2e::Result expected = e2e::run(program, program_args, "", own.path());
  ASSERT_EQ(expected.status, 0);
  std::vector<std::string> args = binimg_args;
  args.insert(args.end(), {"in.pgm", "-o", "out.pgm"});
  const e2e::Result got = e2e::run("binimg", args, "", ours.path());
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(ours.read("out.pgm") == own.read(program_output));
}

TEST(BinimgAgreement, ThinIsSkeletonize) {
  for (const std::string& picture : pictures()) {
    agree(picture, "skeletonize", {"in.pgm"}, "Thinning.pgm", {"thin"});
  }
}

TEST(BinimgAgreement, LabelIsLabeler) {
  for (const std::string& picture : pictures()) {
    agree(picture, "labeler", {"in.pgm"}, "Labeling.pgm", {"label"});
  }
}

TEST(BinimgAgreement, RotateForwardMapIsRotator) {
  const std::vector<std::string> pictures_ = pictures();
  for (const char* angle : {"30", "-90", "45", "180", "7.5", "0", "-361"}) {
    for (std::size_t i = 0; i < pictures_.size(); i += 3) {
      SCOPED_TRACE(angle);
      agree(pictures_[i], "rotator", {"in.pgm", angle}, "image.pgm",
            {"rotate", "--forward-map", std::string("--angle=") + angle});
    }
  }
}

// Pictures of straight segments over a little noise, for the Hough transform.
std::vector<std::string> line_pictures() {
  std::vector<std::string> files;
  std::mt19937 random(17);
  for (int i = 0; i < 8; ++i) {
    const int width = 20 + static_cast<int>(random() % 140);
    const int height = 20 + static_cast<int>(random() % 100);
    std::string pixels(static_cast<std::size_t>(width * height), '\0');
    const auto set = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < width && y < height) {
        pixels[static_cast<std::size_t>(y * width + x)] = '\xff';
      }
    };
    for (int segment = 0; segment < 1 + i % 4; ++segment) {
      const double x0 = random() % width, y0 = random() % height;
      const double x1 = random() % width, y1 = random() % height;
      for (int k = 0; k <= 400; ++k) {
        set(static_cast<int>(x0 + (x1 - x0) * k / 400), static_cast<int>(y0 + (y1 - y0) * k / 400));
      }
    }
    for (int speck = 0; speck < width * height / 100; ++speck) {
      set(static_cast<int>(random() % width), static_cast<int>(random() % height));
    }
    files.push_back(e2e::pgm(width, height, pixels));
  }
  return files;
}

// houghplane's plane, then linedraw's drawing and peak list from it, against one binimg hough.
TEST(BinimgAgreement, HoughIsHoughplaneAndLinedraw) {
  for (const bool raw : {false, true}) {
    for (const std::string& picture : line_pictures()) {
      SCOPED_TRACE(raw ? "raw" : "peaks");
      const e2e::Scratch own;
      const e2e::Scratch ours;
      own.write("in.pgm", picture);
      ours.write("in.pgm", picture);
      std::vector<std::string> plane_args = {"in.pgm"};
      if (raw) {
        plane_args.push_back("raw");
      }
      ASSERT_EQ(e2e::run("houghplane", plane_args, "", own.path()).status, 0);
      ASSERT_EQ(e2e::run("linedraw", {"in.pgm", "HoughPlane.pgm"}, "", own.path()).status, 0);
      const e2e::Result got =
          e2e::run("binimg",
                   {"hough", "in.pgm", "-o", "plane.pgm", "--plane", raw ? "raw" : "peaks",
                    "--draw", "drawn.pgm", "--peaks", "-"},
                   "", ours.path());
      ASSERT_EQ(got.status, 0) << got.err;
      EXPECT_TRUE(ours.read("plane.pgm") == own.read("HoughPlane.pgm"));
      EXPECT_TRUE(ours.read("drawn.pgm") == own.read("Hough_R.pgm"));
      // Hough_R.txt: the count, then "rho theta votes " a line, at most 100 of them, in scan
      // order. The CSV lists the same cells strongest first (a cell twice where two fitted
      // lines share it), so the two are held as sets.
      std::istringstream listed(own.read("Hough_R.txt"));
      std::istringstream csv(got.out);
      std::string count;
      std::string header;
      std::getline(listed, count);
      std::getline(csv, header);
      std::set<std::string> cells;
      for (std::string row; std::getline(csv, row);) {
        std::istringstream fields(row);
        std::string rho, theta, value;
        std::getline(fields, rho, ',');
        std::getline(fields, theta, ',');
        std::getline(fields, value, ',');
        cells.insert(rho + " " + theta + " " + value + " ");
      }
      std::set<std::string> expected;
      for (std::string row; std::getline(listed, row);) {
        expected.insert(row);
      }
      const int rows = static_cast<int>(cells.size());
      if (rows <= 100) {
        EXPECT_EQ(cells, expected);
      } else {
        EXPECT_TRUE(std::includes(cells.begin(), cells.end(), expected.begin(), expected.end()));
      }
      EXPECT_EQ(std::to_string(std::min(rows, 100)) + ", ", count);
    }
  }
}

}  // namespace
