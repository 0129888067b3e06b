// rotator's steps: the filters at the image's edges and corners, whole rotations that must stay
// inside the image area, and a failed allocation of image3.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "binimg/compat/rotate.h"
#include "rotation.h"
#include "rows.h"

namespace {

using namespace rotator;

// Puts rows ('1' white, '0' black) into image2, which has the image's size: a filter that reached
// past it would be caught by the sanitizers (the library's tests hold sentinels around strided
// views for the same).
void set_image2(const std::vector<std::string>& rows) {
  size_image2(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      image2[r][c] = test_rows::value_of(rows[r][c]);
    }
  }
}

std::vector<std::string> image2_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < y_size2; ++r) {
    std::string row;
    for (int c = 0; c < x_size2; ++c) {
      row += image2[r][c] == 255 ? '1' : image2[r][c] == 0 ? '0' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

struct FilterCase {
  const char* name;
  std::vector<std::string> in, out;
};

TEST(RemoveIsolatedPixels, CountsOnlyNeighboursInsideTheImage) {
  const FilterCase cases[] = {
      {"top-left corner alone", {"100", "000", "000"}, {"000", "000", "000"}},
      {"bottom-right corner alone, sentinels beyond", {"000", "000", "001"}, {"000", "000", "000"}},
      {"edge pixel alone", {"000", "001", "000"}, {"000", "000", "000"}},
      {"corner with an edge neighbour", {"110", "000", "000"}, {"110", "000", "000"}},
      {"diagonal neighbours keep each other", {"000", "001", "010"}, {"000", "001", "010"}},
      {"single pixel image", {"1"}, {"0"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_image2(c.in);
    remove_isolated_pixels();
    EXPECT_EQ(image2_rows(), c.out);
  }
}

TEST(FillHoles, FillsBlackPixelsWithFourWhiteNeighboursInsideTheImage) {
  const FilterCase cases[] = {
      {"top edge with four", {"01010", "01100"}, {"01110", "01100"}},
      {"top edge with three", {"01010", "01000"}, {"01010", "01000"}},
      // (1,2) and the corner (2,2) would pass with the sentinels counted.
      {"right edge with three, sentinels beyond", {"011", "010", "000"}, {"011", "010", "000"}},
      // (2,1) has three white neighbours before (1,1) is filled, and the new white is not counted.
      {"filled pixels do not count", {"111", "101", "100"}, {"111", "111", "100"}},
      {"a corner never reaches four", {"01", "11"}, {"01", "11"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_image2(c.in);
    fill_holes();
    EXPECT_EQ(image2_rows(), c.out);
    for (int r = 0; r < y_size2; ++r) {
      for (int col = 0; col < x_size2; ++col) {
        ASSERT_EQ(image3[r][col], image2[r][col]) << "image3 ends as a copy of the result";
      }
    }
  }
}

TEST(Normal, StaysInsideTheImageAndLeavesOnlyBlackAndWhite) {
  std::mt19937 random(31);
  const double angles[] = {0,
                           90,
                           -90,
                           180,
                           30,
                           45,
                           7.5,
                           360,
                           1e9,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (int round = 0; round < 60; ++round) {
    const int width = 1 + static_cast<int>(random() % 30);
    const int height = 1 + static_cast<int>(random() % 30);
    THITA = angles[round % std::size(angles)];
    size_image1(width, height);
    std::vector<unsigned char> before;
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        const unsigned value = random() % 10;
        image1[r][c] = value < 5 ? 255 : value == 9 ? 100 : 0;
        before.push_back(image1[r][c]);
      }
    }

    testing::internal::CaptureStdout();
    normal();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();

    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(THITA));
    ASSERT_EQ(x_size2, width);
    ASSERT_EQ(y_size2, height);
    std::size_t at = 0;
    bool any_white = false;
    // The rasters have the image's size, so a write outside them is the sanitizers' to catch.
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        ASSERT_EQ(image1[r][c], before[at++]) << "image1 is only read";
        ASSERT_TRUE(image2[r][c] == 0 || image2[r][c] == 255);
        any_white = any_white || image2[r][c] == 255;
      }
    }
    if (!std::isfinite(THITA)) {
      EXPECT_FALSE(any_white) << "a non-finite angle drops every pixel";
    }
  }
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The pages this process maps now, from /proc/self/statm.
rlim_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Allocates a full-size image3 with stdout sent to log and too little address space for it.
void image3_without_memory(const std::string& log) {
  if (std::freopen(log.c_str(), "w", stdout) == nullptr) {
    std::_Exit(2);
  }
  // Room for the stdout buffer, not for a 64 MiB block.
  const rlim_t limit = mapped_bytes() + (16u << 20);
  const rlimit address_space{limit, limit};
  setrlimit(RLIMIT_AS, &address_space);
  size_image3(kRasterSide, kRasterSide);
  std::_Exit(3);
}

TEST(Image3DeathTest, ReportsImage3ThatCannotBeAllocated) {
  if (sanitized()) {
    GTEST_SKIP() << "the sanitizer's allocator does not return null under an address limit";
  }
  const std::string log = testing::TempDir() + "rotator_intial_stdout.txt";
  EXPECT_EXIT(image3_without_memory(log), testing::ExitedWithCode(1), "");
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not enough memory for image3\n");
  std::remove(log.c_str());
}

// The listener that rotator's console is printed from, empty images included.
TEST(RotateObserver, HearsTheCosineAndSine) {
  struct Heard : binimg::compat::RotateObserver {
    int calls = 0;
    double cosine = 0, sine = 0;
    void on_angle(double c, double s) override {
      ++calls;
      cosine = c;
      sine = s;
    }
  };
  Heard heard;
  const binimg::Image source = test_rows::from_rows({"111", "111", "111"});
  binimg::Image target(3, 3);
  binimg::compat::rotate_into(source, target, 90, &heard);
  EXPECT_EQ(test_rows::to_rows(target), test_rows::to_rows(binimg::rotate(source, 90)));
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.sine, 1.0);
  EXPECT_GT(heard.cosine, 1e-13) << "the shortened pi";
  EXPECT_LT(heard.cosine, 1e-12);

  Heard on_empty;
  binimg::compat::rotate_into(binimg::ConstImageView(), binimg::ImageView(), 0, &on_empty);
  EXPECT_EQ(on_empty.calls, 1);
  EXPECT_EQ(on_empty.cosine, 1.0);
}

}  // namespace
